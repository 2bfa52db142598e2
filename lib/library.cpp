// The shared library is assembled from the module libraries; JNI_OnLoad lives in host/.
