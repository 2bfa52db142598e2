package risk.jvm;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.HashMap;
import java.util.HashSet;
import java.util.List;
import java.util.Map;
import java.util.Set;
import java.util.concurrent.TimeUnit;

/**
 * The answers of the host callbacks of {@code com.qv.mobile.risk.a.d}, chosen per test, and the
 * record of every call (arguments and calling thread).
 *
 * <p>Defaults: "fc7ec8a" posts to its URL ({@link Http#post}); the stores A, B and C keep their
 * entries in {@link HostStores}; "fa04a0b" answers 0; every other method answers null.
 */
public final class Host {
    /** What a callback does with its arguments; it may return a value or throw anything. */
    public interface Answer {
        Object answer(Object[] args) throws Throwable;
    }

    /** One recorded call. */
    public static final class Call {
        public final Thread thread;
        public final boolean daemon;
        public final Object[] args;

        Call(Thread thread, Object[] args) {
            this.thread = thread;
            this.daemon = thread.isDaemon();
            this.args = args;
        }

        public Object arg(int index) {
            return args[index];
        }
    }

    public static final Set<String> TEXT_METHODS = Collections.unmodifiableSet(new HashSet<>(Arrays.asList(
            "f54d3eb", "fc98f3d", "f13a96a", "f7188e1", "f1578e2", "f50e08d", "fef56a0", "fa507ea",
            "f6e60da", "fee4375", "f43b146", "fd1ba48", "f9eb9cf", "f83f456", "f525577", "f723eb4",
            "f9c88c1", "f562b64", "f8ee83d", "f0ea7a1", "fb58283", "f664d69", "fb1b846", "f55da6d",
            "fc801c1", "fd7fd33", "f2cd759", "f4bb4fd", "f4770a0", "ff0ff68", "f905e9d", "fe53547",
            "f7404f8", "f47add0", "f822f4e", "f85b388", "f815fea", "fa7a091", "fbabaa8", "f4f0bb3",
            "fb417f2", "f28933f", "f88e8c0")));

    public static final Set<String> OTHER_METHODS = Collections.unmodifiableSet(new HashSet<>(Arrays.asList(
            "fc7ec8a", "f4887c4", "f0100aa", "faeaeb3", "f39995a", "f6a78aa", "f74d83b", "f3f5864",
            "f4e8f2b", "f01ef2c", "fac9c7d", "f6eadf3", "fa04a0b")));

    private static final Map<String, Answer> answers = new HashMap<>();
    private static final Map<String, List<Call>> calls = new HashMap<>();

    private Host() {
    }

    /** The callback answers the value from now on. */
    public static void returns(String method, Object value) {
        answer(method, args -> value);
    }

    /** The callback throws the throwable from now on. */
    public static void throwsException(String method, Throwable thrown) {
        answer(method, args -> {
            throw thrown;
        });
    }

    /** The callback runs the answer from now on. */
    public static synchronized void answer(String method, Answer answer) {
        checkName(method);
        answers.put(method, answer);
    }

    /** Back to the default answers, and no calls recorded. */
    public static synchronized void reset() {
        answers.clear();
        calls.clear();
        Host.class.notifyAll();
    }

    /** The calls of the method so far, oldest first. */
    public static synchronized List<Call> calls(String method) {
        checkName(method);
        return new ArrayList<>(calls.getOrDefault(method, Collections.emptyList()));
    }

    /** The events delivered so far ("f4887c4"), as "TYPE/CODE,TYPE/CODE". */
    public static String deliveries() {
        StringBuilder text = new StringBuilder();
        for (Call call : calls("f4887c4")) {
            if (text.length() > 0) text.append(',');
            text.append(call.arg(1)).append('/').append(call.arg(2));
        }
        return text.toString();
    }

    public static int callCount(String method) {
        return calls(method).size();
    }

    /** Waits until the method was called at least {@code count} times; false on timeout. */
    public static synchronized boolean awaitCalls(String method, int count, long timeoutMs)
            throws InterruptedException {
        checkName(method);
        long deadline = System.nanoTime() + TimeUnit.MILLISECONDS.toNanos(timeoutMs);
        while (calls.getOrDefault(method, Collections.emptyList()).size() < count) {
            long left = deadline - System.nanoTime();
            if (left <= 0) {
                return false;
            }
            TimeUnit.NANOSECONDS.timedWait(Host.class, left);
        }
        return true;
    }

    /** Entry of every callback of the host class. */
    public static Object call(String method, Object... args) {
        Answer answer;
        synchronized (Host.class) {
            calls.computeIfAbsent(method, key -> new ArrayList<>()).add(new Call(Thread.currentThread(), args));
            Host.class.notifyAll();
            answer = answers.get(method);
        }
        try {
            return answer != null ? answer.answer(args) : defaultAnswer(method, args);
        } catch (Throwable thrown) {
            throw Host.<RuntimeException>sneaky(thrown);
        }
    }

    private static Object defaultAnswer(String method, Object[] args) {
        switch (method) {
            case "fc7ec8a":
                return Http.post((String) args[0], (byte[]) args[1]);
            case "fa04a0b":
                return 0;
            default:
                return HostStores.handle(method, args);
        }
    }

    private static void checkName(String method) {
        if (!TEXT_METHODS.contains(method) && !OTHER_METHODS.contains(method)) {
            throw new IllegalArgumentException("no host method " + method);
        }
    }

    @SuppressWarnings("unchecked")
    private static <T extends Throwable> T sneaky(Throwable thrown) throws T {
        throw (T) thrown;
    }
}
