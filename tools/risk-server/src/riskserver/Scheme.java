package riskserver;

import java.nio.charset.StandardCharsets;
import java.security.MessageDigest;
import java.security.NoSuchAlgorithmException;
import java.util.Arrays;
import javax.crypto.Cipher;
import javax.crypto.spec.SecretKeySpec;
import org.bouncycastle.crypto.digests.SM3Digest;
import org.bouncycastle.jce.provider.BouncyCastleProvider;

/** The two cipher schemes of the exchange, keyed by the app key. */
abstract class Scheme {
  private static final BouncyCastleProvider PROVIDER = new BouncyCastleProvider();

  final byte[] keyText;

  Scheme(String appKey) {
    keyText = appKey.getBytes(StandardCharsets.UTF_8);
  }

  abstract byte[] encrypt(byte[] data);

  /** Null when the data does not decipher. */
  abstract byte[] decrypt(byte[] data);

  abstract String sign(byte[] data);

  /** Algorithm mark: "" for the legacy scheme, "gm" for the GuoMi one. */
  abstract String mark();

  static Scheme forMark(String mark, String appKey) {
    return "gm".equals(mark) ? new GuoMi(appKey) : new Legacy(appKey);
  }

  byte[] keyed(byte[] data) {
    byte[] all = new byte[keyText.length * 2 + data.length];
    System.arraycopy(keyText, 0, all, 0, keyText.length);
    System.arraycopy(data, 0, all, keyText.length, data.length);
    System.arraycopy(keyText, 0, all, keyText.length + data.length, keyText.length);
    return all;
  }

  byte[] tripleKey() {
    byte[] all = new byte[keyText.length * 3];
    for (int i = 0; i < 3; i++) System.arraycopy(keyText, 0, all, i * keyText.length, keyText.length);
    return all;
  }

  static String hex(byte[] bytes) {
    StringBuilder out = new StringBuilder(bytes.length * 2);
    for (byte b : bytes) out.append(String.format("%02x", b & 0xFF));
    return out.toString();
  }

  static byte[] digest(String algorithm, byte[] data) {
    try {
      return MessageDigest.getInstance(algorithm).digest(data);
    } catch (NoSuchAlgorithmException e) {
      throw new IllegalStateException(e);
    }
  }

  static byte[] sm3(byte[] data) {
    SM3Digest digest = new SM3Digest();
    digest.update(data, 0, data.length);
    byte[] out = new byte[32];
    digest.doFinal(out, 0);
    return out;
  }

  static final class Legacy extends Scheme {
    private final byte[] cipherKey;

    Legacy(String appKey) {
      super(appKey);
      cipherKey = hex(digest("SHA-1", tripleKey())).substring(0, 16).getBytes(StandardCharsets.US_ASCII);
    }

    @Override byte[] encrypt(byte[] data) {
      return Xxtea.encrypt(data, cipherKey);
    }

    @Override byte[] decrypt(byte[] data) {
      return Xxtea.decrypt(data, cipherKey);
    }

    @Override String sign(byte[] data) {
      return hex(digest("MD5", keyed(data)));
    }

    @Override String mark() {
      return "";
    }
  }

  static final class GuoMi extends Scheme {
    private final SecretKeySpec cipherKey;

    GuoMi(String appKey) {
      super(appKey);
      cipherKey = new SecretKeySpec(Arrays.copyOf(sm3(tripleKey()), 16), "SM4");
    }

    @Override byte[] encrypt(byte[] data) {
      return run(Cipher.ENCRYPT_MODE, data);
    }

    @Override byte[] decrypt(byte[] data) {
      if (data.length == 0 || data.length % 16 != 0) return null;
      return run(Cipher.DECRYPT_MODE, data);
    }

    @Override String sign(byte[] data) {
      return hex(sm3(keyed(data)));
    }

    @Override String mark() {
      return "gm";
    }

    private byte[] run(int mode, byte[] data) {
      try {
        Cipher cipher = Cipher.getInstance("SM4/ECB/PKCS7Padding", PROVIDER);
        cipher.init(mode, cipherKey);
        return cipher.doFinal(data);
      } catch (java.security.GeneralSecurityException e) {
        return null;
      }
    }
  }
}
