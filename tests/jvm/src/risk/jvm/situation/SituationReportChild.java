package risk.jvm.situation;

import com.qv.mobile.risk.a.d;
import risk.jvm.Host;
import risk.jvm.Sdk;

/** A later process of the same app: sends one report, prints its answer and returns from main. */
public final class SituationReportChild {
    private SituationReportChild() {
    }

    public static void main(String[] args) throws InterruptedException {
        d.e5ba099(Sdk.handle(), args[1], new String[] {"KEY_SITUATION_URL", args[0]}, 0);
        if (!Host.awaitCalls("f0100aa", 1, Reports.WAIT_MS)) {
            System.out.println("NO ANSWER");
            System.exit(1);
        }
        System.out.println("ANSWER=" + Host.calls("f0100aa").get(0).arg(1));
    }
}
