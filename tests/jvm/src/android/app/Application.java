package android.app;

import android.content.Context;

/** Stand-in: an application is a context. */
public class Application extends Context {
}
