package risk.jvm.checks;

import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import org.junit.AfterClass;
import org.junit.BeforeClass;
import org.junit.Test;
import risk.jvm.SystemProperties;
import risk.jvm.token.TokenServer;

/**
 * The container checks at the SDK's creation, each case a process of its own: a container's
 * package in the data directory's path, a container's package file and an engine's library
 * mapped into the process, a Linux container runtime for Android shown by a file under the
 * fixture root or by its properties. A plain data directory on this machine, which runs the
 * tests in a Linux container, shows no container.
 */
public class ContainerSignsTest {
    private static final Path WORK = Paths.get(System.getProperty("risk.work.dir"));
    private static final String APP = "com.qv.risk.testapp";
    private static TokenServer server;

    @BeforeClass
    public static void startServer() throws IOException {
        server = TokenServer.start();
    }

    @AfterClass
    public static void stopServer() {
        server.close();
    }

    private static Path directory(String relative) throws IOException {
        return Files.createDirectories(WORK.resolve(relative));
    }

    private static Path file(String relative) throws IOException {
        Path path = WORK.resolve(relative);
        Files.createDirectories(path.getParent());
        Files.write(path, new byte[4096]);
        return path;
    }

    private static CheckChildJvm.Result run(CheckChildJvm child, Path data, Path... mapped) throws Exception {
        String[] files = new String[mapped.length];
        for (int i = 0; i < mapped.length; i++) files[i] = mapped[i].toString();
        CheckChildJvm.Result result = child.run(null, data.toString(), files);
        assertEquals(result.toString(), 0, result.exitCode);
        assertFalse(result.toString(), result.deliveredBeforeSwitch());
        return result;
    }

    /** Type 9 findings other than the readable parent of the data directory, which every case has. */
    private static int containerFindings(CheckChildJvm.Result result) {
        int count = 0;
        for (CheckChildJvm.HistoryEvent event : result.history) {
            if (event.type == 9 && !(event.code == 9 && event.text.startsWith("parent directory "))) count++;
        }
        return count;
    }

    @Test
    public void aContainerPackageInTheDataDirectoryPath() throws Exception {
        Path data = directory("va/data/user/0/io.va.exposed/virtual/data/user/0/" + APP);
        CheckChildJvm.Result result = run(new CheckChildJvm(server), data);
        assertTrue(result.toString(), result.hasText(9, 5, "container package io.va.exposed in the data directory " + data));
        assertTrue(result.toString(), result.delivered.contains("9/5"));
        // Its parents are the container's: the nearest one can be listed.
        assertTrue(result.toString(), result.hasText(9, 9, "parent directory " + data.getParent() + " of the data"));
        assertEquals(result.toString(), 1, containerFindings(result));
    }

    @Test
    public void containerFilesMappedIntoTheProcess() throws Exception {
        Path apk = file("mapped/data/app/com.lbe.parallel.intl-2/base.apk");
        Path library = file("mapped/data/app/io.virtualapp-1/lib/arm64/libva++.so");
        CheckChildJvm.Result result = run(new CheckChildJvm(server), directory("mapped/data"), apk, library);
        assertTrue(result.toString(), result.hasText(9, 3, "container package com.lbe.parallel.intl in the mapped file " + apk));
        assertTrue(result.toString(), result.hasText(9, 10, "container library libva++.so mapped from " + library));
        assertTrue(result.toString(), result.delivered.contains("9/3"));
        assertTrue(result.toString(), result.delivered.contains("9/10"));
    }

    @Test
    public void aLinuxContainerRuntimeForAndroid() throws Exception {
        Path root = directory("fixture-root");
        Files.createDirectories(root.resolve("system/bin"));
        Files.write(root.resolve("system/bin/anboxd"), new byte[0]);
        CheckChildJvm.Result result = run(new CheckChildJvm(server).environment("RISK_FS_ROOT", root.toString()),
                directory("anbox/data"));
        assertTrue(result.toString(), result.hasText(9, 10, "Android container runtime anbox: /system/bin/anboxd"));
        assertTrue(result.toString(), result.delivered.contains("9/10"));

        SystemProperties.set("ro.boot.redroid_width", "720");
        try {
            result = run(new CheckChildJvm(server), directory("redroid/data"));
        } finally {
            SystemProperties.remove("ro.boot.redroid_width");
        }
        assertTrue(result.toString(), result.hasText(9, 10,
                "Android container runtime redroid: property ro.boot.redroid_width=720"));
    }

    @Test
    public void aPlainDataDirectoryOnThisMachineShowsNoContainer() throws Exception {
        CheckChildJvm.Result result = run(new CheckChildJvm(server), directory("plain/data"));
        assertEquals(result.toString(), 0, containerFindings(result));
        assertTrue(result.toString(), result.events(9, 10).isEmpty());
        assertTrue(result.toString(), result.hasText(9, 9, "parent directory " + WORK.resolve("plain")));
    }
}
