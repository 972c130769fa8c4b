// The restart that can't start the new program leaves the running instance
// holding the application's unique name, so a later launch still finds it.
// Needs a session bus (the window tests run under their own).
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/gtk/gtk_app_handle.hpp"

namespace qv::host::gtk {
namespace {

namespace fs = std::filesystem;

std::string name_owner(GDBusConnection* bus, const char* name) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
      g_variant_new("(s)", name), G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      nullptr);
  if (reply == nullptr) return "";
  const gchar* owner = nullptr;
  g_variant_get(reply, "(&s)", &owner);
  std::string out = owner;
  g_variant_unref(reply);
  return out;
}

TEST(RestartName, AFailedStartKeepsTheApplicationsName) {
  if (g_getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) GTEST_SKIP() << "no session bus";
  const std::string id = "app.quorvane.restarttest" + std::to_string(::getpid());
  GApplication* application = g_application_new(id.c_str(), G_APPLICATION_DEFAULT_FLAGS);
  ASSERT_TRUE(g_application_register(application, nullptr, nullptr));
  ASSERT_FALSE(g_application_get_is_remote(application));
  GDBusConnection* bus = g_application_get_dbus_connection(application);
  const std::string own = g_dbus_connection_get_unique_name(bus);
  ASSERT_EQ(name_owner(bus, id.c_str()), own);

  // Executable, but no program the kernel can start.
  const fs::path program = fs::temp_directory_path() / (id + "-not-a-program");
  std::ofstream(program) << "not a program\n";
  fs::permissions(program, fs::perms::owner_all);
  GtkAppHandle app;
  app.set_application(application);
  auto refused = app.restart(program);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("couldn't be started"), std::string::npos) << *refused;
  EXPECT_EQ(name_owner(bus, id.c_str()), own);

  app.set_application(nullptr);
  fs::remove(program);
  g_object_unref(application);
}

}  // namespace
}  // namespace qv::host::gtk
