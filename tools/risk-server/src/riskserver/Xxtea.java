package riskserver;

import java.nio.ByteBuffer;
import java.nio.ByteOrder;

/** Corrected block TEA over a whole byte string, framed with a trailing length word. */
final class Xxtea {
  private static final int DELTA = 0x9E3779B9;

  private Xxtea() {}

  static byte[] encrypt(byte[] data, byte[] keyText) {
    if (data.length == 0) return new byte[0];
    int[] k = keyWords(keyText);
    int words = (data.length + 3) / 4;
    int[] v = new int[words + 1];
    ByteBuffer in = ByteBuffer.wrap(java.util.Arrays.copyOf(data, words * 4)).order(ByteOrder.LITTLE_ENDIAN);
    for (int i = 0; i < words; i++) v[i] = in.getInt();
    v[words] = data.length;
    int n = v.length;
    int rounds = 6 + 52 / n;
    int sum = 0;
    int z = v[n - 1];
    while (rounds-- > 0) {
      sum += DELTA;
      int e = (sum >>> 2) & 3;
      for (int p = 0; p < n; p++) {
        int y = v[(p + 1) % n];
        v[p] += mx(sum, y, z, p, e, k);
        z = v[p];
      }
    }
    return toBytes(v);
  }

  /** Null when the length word does not fit the data. */
  static byte[] decrypt(byte[] data, byte[] keyText) {
    if (data.length == 0) return null;
    int[] k = keyWords(keyText);
    int n = (data.length + 3) / 4;
    int[] v = new int[n];
    ByteBuffer in = ByteBuffer.wrap(java.util.Arrays.copyOf(data, n * 4)).order(ByteOrder.LITTLE_ENDIAN);
    for (int i = 0; i < n; i++) v[i] = in.getInt();
    if (n >= 2) {
      int rounds = 6 + 52 / n;
      int sum = rounds * DELTA;
      int y = v[0];
      while (sum != 0) {
        int e = (sum >>> 2) & 3;
        for (int p = n - 1; p >= 0; p--) {
          int z = v[(p + n - 1) % n];
          v[p] -= mx(sum, y, z, p, e, k);
          y = v[p];
        }
        sum -= DELTA;
      }
    }
    long length = v[n - 1] & 0xFFFFFFFFL;
    long room = 4L * (n - 1);
    if (room < 4 || length < room - 3 || length > room) return null;
    return java.util.Arrays.copyOf(toBytes(v), (int) length);
  }

  private static int mx(int sum, int y, int z, int p, int e, int[] k) {
    return (((z >>> 5) ^ (y << 2)) + ((y >>> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
  }

  // First 16 bytes of the key text; everything from the first zero byte on is zero.
  private static int[] keyWords(byte[] keyText) {
    byte[] key = new byte[16];
    for (int i = 0; i < 16 && i < keyText.length && keyText[i] != 0; i++) key[i] = keyText[i];
    ByteBuffer buffer = ByteBuffer.wrap(key).order(ByteOrder.LITTLE_ENDIAN);
    return new int[] {buffer.getInt(), buffer.getInt(), buffer.getInt(), buffer.getInt()};
  }

  private static byte[] toBytes(int[] v) {
    ByteBuffer out = ByteBuffer.allocate(v.length * 4).order(ByteOrder.LITTLE_ENDIAN);
    for (int word : v) out.putInt(word);
    return out.array();
  }
}
