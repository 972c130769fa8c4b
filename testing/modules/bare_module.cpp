// A shared object that is no module: it exports no interface.
extern "C" __attribute__((visibility("default"))) int quorvane_bare_probe() {
  return 0;
}
