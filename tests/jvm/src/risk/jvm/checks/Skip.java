package risk.jvm.checks;

import org.junit.Assume;

/** Skips the rest of a test that this machine cannot run, saying why in the test's output. */
final class Skip {
    private Skip() {
    }

    static void unless(boolean possible, String why) {
        if (!possible) {
            System.out.println("skipped: " + why);
        }
        Assume.assumeTrue(why, possible);
    }
}
