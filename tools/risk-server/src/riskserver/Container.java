package riskserver;

import java.io.ByteArrayInputStream;
import java.io.ByteArrayOutputStream;
import java.io.IOException;
import java.util.zip.ZipEntry;
import java.util.zip.ZipInputStream;
import java.util.zip.ZipOutputStream;

/** The zip archive around every payload: one deflated entry named "data". */
final class Container {
  static final String ENTRY = "data";

  private Container() {}

  static byte[] pack(byte[] data) {
    ByteArrayOutputStream bytes = new ByteArrayOutputStream();
    try (ZipOutputStream zip = new ZipOutputStream(bytes)) {
      zip.setLevel(5);
      ZipEntry entry = new ZipEntry(ENTRY);
      entry.setMethod(ZipEntry.DEFLATED);
      zip.putNextEntry(entry);
      zip.write(data);
      zip.closeEntry();
    } catch (IOException e) {
      throw new IllegalStateException(e);
    }
    return bytes.toByteArray();
  }

  /** The content of "data", or null when the archive is unreadable or lacks it. */
  static byte[] unpack(byte[] archive) {
    try (ZipInputStream zip = new ZipInputStream(new ByteArrayInputStream(archive))) {
      for (ZipEntry entry; (entry = zip.getNextEntry()) != null; ) {
        if (ENTRY.equals(entry.getName())) return zip.readAllBytes();
      }
    } catch (IOException | IllegalArgumentException e) {
      return null;
    }
    return null;
  }
}
