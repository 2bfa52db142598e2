package risk.jvm.guide;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.concurrent.TimeUnit;
import java.util.regex.Matcher;
import java.util.regex.Pattern;
import javax.tools.JavaCompiler;
import javax.tools.ToolProvider;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.ChildJvm;
import risk.jvm.token.TokenServer;

/**
 * Every Java example of docs/integration-guide.md compiles against the test host and runs, each in
 * a JVM of its own (the SDK is created once per process), with the reference server's address as
 * its argument; shrunk by ProGuard with the guide's keep rule they still run, and without it they
 * fail.
 */
public class GuideExamplesTest {
    private static final Pattern JAVA_BLOCK = Pattern.compile("```java\\n(.*?)```", Pattern.DOTALL);
    private static final Pattern CLASS_NAME = Pattern.compile("public final class (\\w+)");
    private static final Pattern KEEP_RULE = Pattern.compile("```proguard\\n(.*?)```", Pattern.DOTALL);
    private static final Pattern NATIVE_CALL = Pattern.compile("\\bd\\.e[0-9a-f]{6}\\(");
    private static final Path PROGUARD = Paths.get("/usr/share/java/proguard.jar");

    private static TokenServer server;
    private static Path classes;
    private static Path work;
    private static String guideText;
    private static final List<String> examples = new ArrayList<>();
    private static final List<String> exampleFiles = new ArrayList<>();
    private static final Map<String, String> exampleSources = new HashMap<>();

    @BeforeClass
    public static void compileTheExamples() throws Exception {
        server = TokenServer.start();
        Path guide = Paths.get(System.getenv("RISK_SOURCE_DIR"), "docs", "integration-guide.md");
        String text = new String(Files.readAllBytes(guide), StandardCharsets.UTF_8);
        guideText = text;
        work = Files.createTempDirectory(Paths.get(System.getProperty("risk.work.dir")), "guide");
        Path sources = Files.createDirectories(work.resolve("src"));
        classes = Files.createDirectories(work.resolve("classes"));
        List<String> files = new ArrayList<>();
        Matcher block = JAVA_BLOCK.matcher(text);
        while (block.find()) {
            Matcher name = CLASS_NAME.matcher(block.group(1));
            assertTrue("an example without a public final class:\n" + block.group(1), name.find());
            Path file = sources.resolve(name.group(1) + ".java");
            Files.write(file, block.group(1).getBytes(StandardCharsets.UTF_8));
            files.add(file.toString());
            examples.add(name.group(1));
            exampleSources.put(name.group(1), block.group(1));
        }
        assertFalse("the guide has Java examples", examples.isEmpty());
        exampleFiles.addAll(files);
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        assertNotNull("a JDK compiler", compiler);
        List<String> arguments = new ArrayList<>(List.of("-Xlint:all", "-Werror", "-d", classes.toString(),
                "-cp", System.getProperty("java.class.path")));
        arguments.addAll(files);
        assertEquals("the examples compile", 0, compiler.run(null, null, null, arguments.toArray(new String[0])));
    }

    @AfterClass
    public static void stopTheServer() {
        if (server != null) server.close();
    }

    @Test
    public void everyExampleRuns() throws Exception {
        StringBuilder outputs = new StringBuilder();
        for (String example : examples) {
            ChildJvm.Result result = ChildJvm.run(withTheLibraryPath(new ChildJvm.Launch().classPath(classes.toString())),
                    example, server.baseUrl());
            assertEquals(example + ":\n" + result.output, 0, result.exitCode);
            assertFalse(example + ":\n" + result.output, result.hasJniWarning());
            outputs.append(result.output);
        }
        assertTrue("the token example got a server token:\n" + outputs, outputs.toString().contains("server token: "));
    }

    @Test
    public void shrunkWithTheKeepRuleTheExamplesRunAndWithoutItTheyFail() throws Exception {
        assertTrue("ProGuard is installed (scripts/install-deps.sh installs it)", Files.exists(PROGUARD));
        Matcher rule = KEEP_RULE.matcher(guideText);
        assertTrue("the guide gives a keep rule", rule.find());
        Path programClasses = compileForProGuard();
        StringBuilder entryPoints = new StringBuilder();
        for (String example : examples) {
            entryPoints.append("-keep public class ").append(example)
                    .append(" { public static void main(java.lang.String[]); }\n");
        }
        // The framework's stand-ins: on a device the framework is not part of the app, never shrunk.
        entryPoints.append("-keep class android.** { *; }\n");

        StringBuilder outputs = new StringBuilder();
        for (String example : examples) {
            ChildJvm.Result result = runShrunk(shrink(programClasses, entryPoints + rule.group(1), "kept"), example);
            assertEquals(example + " shrunk with the keep rule:\n" + result.output, 0, result.exitCode);
            assertFalse(example + ":\n" + result.output, result.hasJniWarning());
            outputs.append(result.output);
        }
        assertTrue("shrunk with the keep rule, a server token:\n" + outputs, outputs.toString().contains("server token: "));

        Path bare = shrink(programClasses, entryPoints.toString(), "bare");
        int callers = 0;
        for (String example : examples) {
            if (!NATIVE_CALL.matcher(exampleSources.get(example)).find()) continue;
            callers++;
            ChildJvm.Result result = runShrunk(bare, example);
            assertTrue(example + " shrunk without a rule:\n" + result.output,
                    result.exitCode != 0 && result.output.contains("UnsatisfiedLinkError"));
        }
        assertTrue("examples call natives", callers > 0);
        Path nativesOnly = shrink(programClasses, entryPoints + "-keepclasseswithmembernames class * { native <methods>; }\n",
                "natives");
        StringBuilder silent = new StringBuilder();
        for (String example : examples) {
            silent.append(runShrunk(nativesOnly, example).output);
        }
        assertFalse("with only the natives kept, no callback makes the HTTP exchange:\n" + silent,
                silent.toString().contains("server token: "));
    }

    // ProGuard 6.2.2 reads class files up to Java 13: the examples and the host classes they reach,
    // compiled for Java 11.
    private static Path compileForProGuard() throws IOException {
        Path out = Files.createDirectories(work.resolve("classes-11"));
        // Not the test's class path: the host classes are compiled again from their sources.
        List<String> arguments = new ArrayList<>(List.of("--release", "11", "-nowarn", "-d", out.toString(),
                "-cp", out.toString(), "-sourcepath", Paths.get(System.getenv("RISK_SOURCE_DIR"), "tests", "jvm", "src").toString()));
        arguments.addAll(exampleFiles);
        JavaCompiler compiler = ToolProvider.getSystemJavaCompiler();
        assertEquals("the examples and the host compile for Java 11", 0,
                compiler.run(null, null, null, arguments.toArray(new String[0])));
        return out;
    }

    private static Path shrink(Path programClasses, String rules, String name) throws Exception {
        Path jar = work.resolve("shrunk-" + name + ".jar");
        Path configuration = work.resolve("shrink-" + name + ".pro");
        Files.write(configuration, ("-injars " + programClasses + "\n-outjars " + jar + "\n"
                + "-dontwarn\n-ignorewarnings\n-dontpreverify\n-dontoptimize\n" + rules).getBytes(StandardCharsets.UTF_8));
        Path log = work.resolve("shrink-" + name + ".log");
        ProcessBuilder builder = new ProcessBuilder(Paths.get(System.getProperty("java.home"), "bin", "java").toString(),
                "-jar", PROGUARD.toString(), "@" + configuration).redirectErrorStream(true).redirectOutput(log.toFile());
        builder.environment().remove("LD_PRELOAD");  // sanitizer runtimes are for the library's JVMs only
        Process process = builder.start();
        assertTrue("ProGuard ends", process.waitFor(120, TimeUnit.SECONDS));
        String output = new String(Files.readAllBytes(log), StandardCharsets.UTF_8);
        assertEquals("ProGuard (" + name + "):\n" + output, 0, process.exitValue());
        return jar;
    }

    // Without library jars ProGuard cannot compute stack maps (-dontpreverify), so the JVM is told
    // not to verify the shrunk classes; a dex file has no stack maps either.
    private static ChildJvm.Result runShrunk(Path jar, String example) throws Exception {
        ChildJvm.Launch launch = new ChildJvm.Launch().onlyClassPath(jar.toString())
                .jvmOptions("-XX:+UnlockDiagnosticVMOptions", "-XX:-BytecodeVerificationRemote");
        return ChildJvm.run(withTheLibraryPath(launch), example, server.baseUrl());
    }

    // The quick start's host class loads the library by its name, as an app does.
    private static ChildJvm.Launch withTheLibraryPath(ChildJvm.Launch launch) {
        return launch.jvmOptions("-Djava.library.path=" + Paths.get(System.getProperty("risk.library")).getParent());
    }
}
