package risk.jvm.checks;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.concurrent.TimeUnit;

/**
 * Another process acting on this JVM: small Python programs that trace it, read its memory
 * files or talk to its local socket. They run without the sanitizer runtimes preloaded into
 * the test's JVM.
 */
final class OtherProcess implements AutoCloseable {
    /** Attaches to thread ARG1 with PTRACE_SEIZE (which stops nothing), prints "attached" and
     *  stays attached until its input ends, passing on the signals that stop the thread. */
    static final String TRACER = """
            import ctypes, os, select, sys
            libc = ctypes.CDLL(None, use_errno=True)
            libc.ptrace.argtypes = [ctypes.c_long, ctypes.c_long, ctypes.c_void_p, ctypes.c_void_p]
            tid = int(sys.argv[1])
            if libc.ptrace(0x4206, tid, None, None) != 0:
                print("refused", os.strerror(ctypes.get_errno()), flush=True)
                sys.exit(1)
            print("attached", flush=True)
            while not select.select([sys.stdin], [], [], 0.05)[0]:
                try:
                    pid, status = os.waitpid(tid, os.WNOHANG | 0x40000000)
                except ChildProcessError:
                    break
                if pid == tid and os.WIFSTOPPED(status):
                    libc.ptrace(7, tid, None, ctypes.c_void_p(os.WSTOPSIG(status)))
            """;

    /** Opens /proc/ARG1/ARG2 and reads 8 bytes at the start of a readable mapping of ARG1. */
    static final String MEMORY_READER = """
            import sys
            pid, name = sys.argv[1], sys.argv[2]
            with open("/proc/%s/maps" % pid) as maps:
                start = next(int(line.split("-")[0], 16) for line in maps if line.split()[1].startswith("r"))
            with open("/proc/%s/%s" % (pid, name), "rb", buffering=0) as memory:
                memory.seek(start)
                print("read", len(memory.read(8)), flush=True)
            """;

    /** Connects to the abstract socket ARG1 and behaves as ARG2 says ("junk", "silent", "flood",
     *  "greet": the instances' greeting); prints how the other side ended: "closed", "answered"
     *  (it sent something) or "held" (still open after 5 s). */
    static final String SOCKET_PEER = """
            import socket, sys
            name, mode = sys.argv[1], sys.argv[2]
            peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            peer.connect("\\0" + name)
            try:
                if mode == "greet":
                    peer.sendall(b"risk-instance/1\\n")
                elif mode == "junk":
                    peer.sendall(b"\\x00\\xffnot a greeting at all\\r\\n")
                elif mode == "flood":
                    peer.setblocking(False)
                    for _ in range(256):
                        peer.send(b"x" * 65536)
            except (BlockingIOError, BrokenPipeError, ConnectionResetError):
                pass
            peer.setblocking(True)
            peer.settimeout(5)
            try:
                print("closed" if peer.recv(64) == b"" else "answered", flush=True)
            except ConnectionResetError:
                print("closed", flush=True)
            except socket.timeout:
                print("held", flush=True)
            """;

    /** Binds the abstract socket ARG1 without listening, prints "bound" and holds it until its input ends. */
    static final String SOCKET_SQUATTER = """
            import socket, sys
            squatter = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            squatter.bind("\\0" + sys.argv[1])
            print("bound", flush=True)
            sys.stdin.read()
            """;

    private final Process process;
    private final BufferedReader output;

    private OtherProcess(Process process) {
        this.process = process;
        this.output = new BufferedReader(new InputStreamReader(process.getInputStream(), StandardCharsets.UTF_8));
    }

    static boolean runsAsRoot() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("Uid:")) {
                return line.split("\\s+")[1].equals("0");
            }
        }
        return false;
    }

    static OtherProcess start(String script, Object... args) throws IOException {
        return startAs(null, script, args);
    }

    /** Starts the script under `uid` (group the same, no supplementary groups) through setpriv; null: this JVM's. */
    static OtherProcess startAs(Integer uid, String script, Object... args) throws IOException {
        List<String> command = new ArrayList<>();
        if (uid != null) {
            command.addAll(Arrays.asList("setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups"));
        }
        // Another user may not reach this user's Python (a per-user installation first on the path).
        command.addAll(Arrays.asList(uid == null ? "python3" : "/usr/bin/python3", "-c", script));
        for (Object arg : args) {
            command.add(String.valueOf(arg));
        }
        ProcessBuilder builder = new ProcessBuilder(command).redirectErrorStream(true);
        builder.environment().remove("LD_PRELOAD");
        return new OtherProcess(builder.start());
    }

    /** Runs the script to its end (bounded) and gives its first line of output. */
    static String run(String script, Object... args) throws IOException, InterruptedException {
        return runAs(null, script, args);
    }

    /** As {@link #run}, under `uid` (see {@link #startAs}). */
    static String runAs(Integer uid, String script, Object... args) throws IOException, InterruptedException {
        try (OtherProcess other = startAs(uid, script, args)) {
            String line = other.line();
            if (!other.process.waitFor(60, TimeUnit.SECONDS)) {
                throw new IllegalStateException("the other process did not end");
            }
            return line;
        }
    }

    long pid() {
        return process.pid();
    }

    /** The next line of its output; null at its end. */
    String line() throws IOException {
        return output.readLine();
    }

    /** Ends its input, then the process (bounded). */
    @Override
    public void close() throws IOException {
        process.getOutputStream().close();
        try {
            if (!process.waitFor(10, TimeUnit.SECONDS)) {
                process.destroyForcibly();
            }
        } catch (InterruptedException e) {
            process.destroyForcibly();
            Thread.currentThread().interrupt();
        }
    }
}
