package risk.jvm.checks;

/** Bounded waits for a condition the checks bring about. */
final class Waiting {
    interface Condition {
        boolean holds() throws Exception;
    }

    private Waiting() {
    }

    /** Waits up to the checks' limit; whether the condition came to hold. */
    static boolean until(Condition condition) throws Exception {
        long deadline = System.currentTimeMillis() + CheckEvents.WAIT_MS;
        while (!condition.holds()) {
            if (System.currentTimeMillis() >= deadline) {
                return false;
            }
            Thread.sleep(20);
        }
        return true;
    }
}
