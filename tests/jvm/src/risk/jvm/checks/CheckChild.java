package risk.jvm.checks;

import android.content.Context;
import com.qv.mobile.risk.a.d;
import java.io.IOException;
import java.io.RandomAccessFile;
import java.nio.MappedByteBuffer;
import java.nio.channels.FileChannel;
import java.util.ArrayList;
import java.util.List;
import risk.jvm.Host;
import risk.jvm.Sdk;

/**
 * A process whose environment checks run for the context its arguments describe:
 * SERVER_URL PACKAGE_PATH DATA_DIR [MAPPED_FILE...], "-" for none. The mapped files are mapped
 * into the process before the SDK is created. It prints "before-switch=N" (events the host got
 * before "e9cb1c6"), then, once its closing event has reached the host and the held events have
 * had time to follow, collects once through
 * "e19e709" so that the server records the event history, and prints "delivered=TYPE/CODE,..."
 * in delivery order.
 */
public final class CheckChild {
    static final String APP = "checks-app";
    /** A host event after the first pass: once it is delivered, so is what the checks found. */
    static final int CLOSING_TYPE = 2;
    static final int CLOSING_CODE = 99;

    private static final List<MappedByteBuffer> MAPPINGS = new ArrayList<>();

    private CheckChild() {
    }

    private static String orNull(String argument) {
        return argument.equals("-") ? null : argument;
    }

    private static void map(String path) throws IOException {
        try (RandomAccessFile file = new RandomAccessFile(path, "r"); FileChannel channel = file.getChannel()) {
            MAPPINGS.add(channel.map(FileChannel.MapMode.READ_ONLY, 0, channel.size()));
        }
    }

    private static boolean closingDelivered() {
        for (Host.Call call : Host.calls("f4887c4")) {
            if (call.arg(1).equals(CLOSING_TYPE) && call.arg(2).equals(CLOSING_CODE)) return true;
        }
        return false;
    }

    public static void main(String[] args) throws Exception {
        for (int i = 3; i < args.length; i++) {
            map(args[i]);
        }
        Context context = new Context();
        context.packageResourcePath = orNull(args[1]);
        context.dataDir = orNull(args[2]);
        long handle = Sdk.handle(context);
        if (handle == 0) {
            System.out.println("created=false");
            System.exit(1);
        }
        d.e0ba741(handle, APP);
        System.out.println("before-switch=" + Host.callCount("f4887c4"));
        d.e9cb1c6(handle);
        d.e513ceb(CLOSING_TYPE, CLOSING_CODE, "the checks' first pass is over");
        long deadline = System.currentTimeMillis() + 10000;
        while (!closingDelivered() && System.currentTimeMillis() < deadline) {
            Thread.sleep(10);
        }
        Thread.sleep(300);  // the flush of the held events may still be under way on its own thread
        d.e19e709(handle, APP, new String[] {"KEY_URL", args[0], "PRIVATE_CLEAR_TOKEN", "clear"});
        System.out.println("delivered=" + Host.deliveries());
        System.out.flush();
        System.exit(0);
    }
}
