package risk.jvm.guide;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertNotNull;
import static org.junit.Assert.assertTrue;

import java.io.File;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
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
 * its argument.
 */
public class GuideExamplesTest {
    private static final Pattern JAVA_BLOCK = Pattern.compile("```java\\n(.*?)```", Pattern.DOTALL);
    private static final Pattern CLASS_NAME = Pattern.compile("public final class (\\w+)");

    private static TokenServer server;
    private static Path classes;
    private static final List<String> examples = new ArrayList<>();

    @BeforeClass
    public static void compileTheExamples() throws Exception {
        server = TokenServer.start();
        Path guide = Paths.get(System.getenv("RISK_SOURCE_DIR"), "docs", "integration-guide.md");
        String text = new String(Files.readAllBytes(guide), StandardCharsets.UTF_8);
        Path work = Files.createTempDirectory(Paths.get(System.getProperty("risk.work.dir")), "guide");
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
        }
        assertFalse("the guide has Java examples", examples.isEmpty());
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
            ChildJvm.Result result = ChildJvm.run(new ChildJvm.Launch().classPath(classes.toString()), example, server.baseUrl());
            assertEquals(example + ":\n" + result.output, 0, result.exitCode);
            assertFalse(example + ":\n" + result.output, result.hasJniWarning());
            outputs.append(result.output);
        }
        assertTrue("the token example got a server token:\n" + outputs, outputs.toString().contains("server token: "));
    }
}
