package risk.jvm.token;

/** The token exchange under the legacy scheme (the default). */
public class TokenLegacySchemeTest extends TokenExchangeChecks {
    @Override
    String algorithm() {
        return "legacy";
    }
}
