// A StatusNotifier watcher that owns its bus name for a while before it answers calls, as a watcher
// does while it starts: calls sent in between are refused (no object at its path yet). Then it
// registers items and hosts, lists them, and forgets the items and hosts of a connection that
// leaves the bus. For checking that the tray icon still comes back when its first registration with
// a new watcher is refused. Ends on SIGTERM or SIGINT.
//
// Usage: slow_status_notifier_watcher MILLISECONDS
#include <gio/gio.h>
#include <glib-unix.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

namespace {

constexpr const char* kName = "org.kde.StatusNotifierWatcher";
constexpr const char* kPath = "/StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";

constexpr const char* kInterfaceXml =
    "<node><interface name='org.kde.StatusNotifierWatcher'>"
    "<method name='RegisterStatusNotifierItem'><arg name='service' type='s' direction='in'/></method>"
    "<method name='RegisterStatusNotifierHost'><arg name='service' type='s' direction='in'/></method>"
    "<property name='RegisteredStatusNotifierItems' type='as' access='read'/>"
    "<property name='IsStatusNotifierHostRegistered' type='b' access='read'/>"
    "<property name='ProtocolVersion' type='i' access='read'/>"
    "<signal name='StatusNotifierItemRegistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierItemUnregistered'><arg type='s'/></signal>"
    "<signal name='StatusNotifierHostRegistered'/>"
    "</interface></node>";

struct Registry {
  struct Entry {
    std::string owner;  // the unique name of the connection that registered it
    std::string shown;  // as listed: the bus name, followed by the object path unless it is the default
  };
  std::vector<Entry> items;
  std::vector<std::string> hosts;
};

void emit(GDBusConnection* connection, const char* signal, GVariant* parameters) {
  g_dbus_connection_emit_signal(connection, nullptr, kPath, kName, signal, parameters, nullptr);
}

void onMethodCall(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*, const gchar* method,
                  GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* registry = static_cast<Registry*>(data);
  const gchar* service = nullptr;
  g_variant_get(parameters, "(&s)", &service);
  std::string given(service);
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    // An object path names an item of the caller; anything else is a bus name with the default path.
    std::string shown = given.front() == '/' ? (given == kItemPath ? std::string(sender) : sender + given) : given;
    bool known = std::any_of(registry->items.begin(), registry->items.end(),
                             [&](const Registry::Entry& e) { return e.shown == shown; });
    if (!known) {
      registry->items.push_back({sender, shown});
      emit(connection, "StatusNotifierItemRegistered", g_variant_new("(s)", shown.c_str()));
    }
  } else {
    if (std::find(registry->hosts.begin(), registry->hosts.end(), sender) == registry->hosts.end()) {
      registry->hosts.push_back(sender);
      emit(connection, "StatusNotifierHostRegistered", nullptr);
    }
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* onGetProperty(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* property, GError**,
                        gpointer data) {
  auto* registry = static_cast<Registry*>(data);
  if (g_strcmp0(property, "RegisteredStatusNotifierItems") == 0) {
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    for (const auto& e : registry->items) g_variant_builder_add(&items, "s", e.shown.c_str());
    return g_variant_builder_end(&items);
  }
  if (g_strcmp0(property, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(!registry->hosts.empty());
  return g_variant_new_int32(0);
}

void onNameOwnerChanged(GDBusConnection* connection, const gchar*, const gchar*, const gchar*, const gchar*,
                        GVariant* parameters, gpointer data) {
  auto* registry = static_cast<Registry*>(data);
  const gchar *name = nullptr, *oldOwner = nullptr, *newOwner = nullptr;
  g_variant_get(parameters, "(&s&s&s)", &name, &oldOwner, &newOwner);
  if (*newOwner != '\0' || *oldOwner == '\0') return;
  for (auto it = registry->items.begin(); it != registry->items.end();) {
    if (it->owner == name) {
      emit(connection, "StatusNotifierItemUnregistered", g_variant_new("(s)", it->shown.c_str()));
      it = registry->items.erase(it);
    } else {
      ++it;
    }
  }
  registry->hosts.erase(std::remove(registry->hosts.begin(), registry->hosts.end(), name), registry->hosts.end());
}

gboolean quit(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: slow_status_notifier_watcher MILLISECONDS\n";
    return 64;
  }
  long delayMs = std::strtol(argv[1], nullptr, 10);
  GError* error = nullptr;
  GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!connection) {
    std::cerr << "slow_status_notifier_watcher: " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  // The name first (DBUS_NAME_FLAG_DO_NOT_QUEUE); nothing answers at the path until the delay is over.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName", g_variant_new("(su)", kName, 4u),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
  guint32 result = 0;
  if (reply) {
    g_variant_get(reply, "(u)", &result);
    g_variant_unref(reply);
  }
  if (result != 1) {  // DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER
    std::cerr << "slow_status_notifier_watcher: the name is taken\n";
    if (error) g_error_free(error);
    return 1;
  }
  g_usleep(static_cast<gulong>(delayMs) * 1000);

  Registry registry;
  g_dbus_connection_signal_subscribe(connection, "org.freedesktop.DBus", "org.freedesktop.DBus", "NameOwnerChanged",
                                     "/org/freedesktop/DBus", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, onNameOwnerChanged,
                                     &registry, nullptr);
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kInterfaceXml, nullptr);
  const GDBusInterfaceVTable vtable{onMethodCall, onGetProperty, nullptr, {}};
  if (g_dbus_connection_register_object(connection, kPath, node->interfaces[0], &vtable, &registry, nullptr, &error) == 0) {
    std::cerr << "slow_status_notifier_watcher: " << error->message << "\n";
    g_error_free(error);
    return 1;
  }
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(node);
  g_object_unref(connection);
  return 0;
}
