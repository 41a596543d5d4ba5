// A key library that exports something, but not KeyClient.
extern "C" __attribute__((visibility("default"))) int KeyServer() {
    return 1;
}
