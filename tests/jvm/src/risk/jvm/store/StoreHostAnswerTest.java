package risk.jvm.store;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import com.qv.mobile.risk.a.d;
import org.junit.Test;
import risk.jvm.Host;
import risk.jvm.Sdk;

/** Host stores that answer null or throw count as empty copies; the files still serve. */
public class StoreHostAnswerTest {
    @Test
    public void nullAndThrowingStoreCallbacksCountAsEmptyAndLeaveNoPendingException() {
        long handle = Sdk.handle();
        Host.returns("f6a78aa", null);
        Host.throwsException("f4e8f2b", new IllegalStateException("store B broken"));
        Host.answer("f6eadf3", args -> null);
        Host.throwsException("faeaeb3", new IllegalStateException("store A full"));
        Host.throwsException("f01ef2c", new SecurityException("store C refused"));

        assertEquals("", d.ef13fa9(handle, "never-stored"));
        d.eda9fef(handle, "kept-in-files", "value-1");
        assertEquals("value-1", d.ef13fa9(handle, "kept-in-files"));
        for (String method : new String[] {"f6a78aa", "f4e8f2b", "f6eadf3", "faeaeb3", "f01ef2c", "f74d83b"}) {
            assertEquals(method, 1, Host.callCount(method));
        }
        // A pending exception would make the next JNI call a checked-JNI error.
        assertTrue(d.e922a9b(handle, "after-store-answers", ""));
    }
}
