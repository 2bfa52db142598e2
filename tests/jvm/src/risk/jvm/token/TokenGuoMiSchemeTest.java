package risk.jvm.token;

/** The token exchange under the GuoMi scheme. */
public class TokenGuoMiSchemeTest extends TokenExchangeChecks {
    @Override
    String algorithm() {
        return "gm";
    }
}
