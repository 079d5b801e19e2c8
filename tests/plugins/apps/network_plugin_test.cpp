// The network plugin on the simulated desktop: which addresses it takes,
// where mount passwords go, how each answer of a server becomes a sentence,
// unmounting, and switching network locations. No result or trace may ever
// hold the password.
#include "plugins/apps/network_plugin.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "platform/sim/sim_state.h"
#include "plugins/scripts/network_credential_store.h"
#include "tests/sim_fixture.h"

namespace orla {
namespace {

using testing::SimTest;
using Problem = ServerAddressProblem;

const std::string kSecret = "s3cr\u00e9t-Pa55";

class NetworkTest : public SimTest {
 protected:
  NetworkTest() : plugin(platform), store(std::make_shared<InMemorySecretBackend>()) {
    NetworkCredentialStore::setBackend(store);
  }
  ~NetworkTest() override { NetworkCredentialStore::setBackend(std::make_shared<InMemorySecretBackend>()); }

  void servers(std::vector<sim::SimNetworkServer> list) {
    desktop->network().update([&](sim::SimNetworkState& s) { s.servers = std::move(list); });
  }
  void volumes(std::vector<sim::SimNetworkVolume> list) {
    desktop->network().update([&](sim::SimNetworkState& s) { s.volumes = std::move(list); });
  }
  void locations(std::vector<std::string> names, std::optional<std::string> current) {
    desktop->network().update([&](sim::SimNetworkState& s) {
      s.locations = std::move(names);
      s.currentLocation = std::move(current);
    });
  }
  static sim::SimNetworkServer anna(std::optional<std::chrono::milliseconds> delay = std::chrono::milliseconds(40)) {
    return {"smb://server", {"Public"}, "anna", sim::passwordDigest(kSecret), delay, ""};
  }
  std::vector<std::string> networkTrace() const {
    std::vector<std::string> out;
    for (const auto& entry : desktop->trace("network")) out.push_back(entry.text);
    return out;
  }
  // Every word the run left behind: no password may be among them.
  void expectNoSecret(const PluginResult& result) const {
    if (result.hasMessage()) {
      EXPECT_EQ(result.message().find(kSecret), std::string::npos) << result.message();
    }
    for (const auto& entry : desktop->trace()) EXPECT_EQ(entry.text.find(kSecret), std::string::npos) << entry.text;
    // The servers are the scene's own, which may quote anything.
    nlohmann::json state = sim::saveState(*desktop);
    state["network"].erase("servers");
    EXPECT_EQ(state.dump().find(kSecret), std::string::npos);
  }

  NetworkPlugin plugin;
  std::shared_ptr<InMemorySecretBackend> store;
};

TEST(ServerAddress, ParsesShowsAndCompares) {
  const struct {
    std::string text;
    std::string display;  // empty: a problem
    std::string share;
    std::optional<Problem> problem;
  } cases[] = {
      {"smb://server/Public", "smb://server/Public", "Public", {}},
      {"cifs://server/Public", "smb://server/Public", "Public", {}},
      {"SMB://anna@Server:445/My%20Files/", "smb://Server:445/My%20Files/", "My Files", {}},
      {"sftp://anna@127.0.0.1:2222", "sftp://127.0.0.1:2222", "127.0.0.1", {}},
      {"https://dav.example.org/remote.php/dav", "https://dav.example.org/remote.php/dav", "dav", {}},
      {"nfs://[::1]/export", "nfs://[::1]/export", "export", {}},
      {"smb://anna:secret@server/Public", "", "", Problem::passwordInside},
      {"smb://anna:s\u00e9cret@server/Public", "", "", Problem::passwordInside},
      {"smb://server/B\u00fcro", "smb://server/B%C3%BCro", "B\u00fcro", {}},
      {"smb://anna:@server/Public", "", "", Problem::passwordInside},
      {"smb://server", "", "", Problem::noShare},
      {"afp://server/", "", "", Problem::noShare},
      {"gopher://server/x", "", "", Problem::unsupportedScheme},
      {"file:///etc", "", "", Problem::notAnAddress},
      {"server/Public", "", "", Problem::notAnAddress},
      {"smb://server name/Public", "", "", Problem::notAnAddress},
      {"smb://server:0/Public", "", "", Problem::notAnAddress},
      {"smb://server:65535/Public", "smb://server:65535/Public", "Public", {}},
      {"smb://server:65536/Public", "", "", Problem::notAnAddress},
      {"smb://" + std::string(kServerHostLimit, 'h') + "/P", "smb://" + std::string(kServerHostLimit, 'h') + "/P",
       "P", {}},
      {"smb://" + std::string(kServerHostLimit + 1, 'h') + "/P", "", "", Problem::notAnAddress},
      {"smb://s/" + std::string(kServerAddressLimit - 8, 'p'), "smb://s/" + std::string(kServerAddressLimit - 8, 'p'),
       std::string(kServerAddressLimit - 8, 'p'), {}},
      {"smb://s/" + std::string(kServerAddressLimit - 7, 'p'), "", "", Problem::notAnAddress},
      {std::string("smb://s/P\0x", 11), "", "", Problem::notAnAddress},
  };
  for (const auto& c : cases) {
    const auto parsed = parseServerAddress(c.text);
    if (c.problem) {
      ASSERT_TRUE(std::holds_alternative<Problem>(parsed)) << c.text;
      EXPECT_EQ(std::get<Problem>(parsed), *c.problem) << c.text;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<ServerAddress>(parsed)) << c.text;
    EXPECT_EQ(std::get<ServerAddress>(parsed).display(), c.display);
    EXPECT_EQ(std::get<ServerAddress>(parsed).shareName(), c.share);
  }
  auto address = [](std::string_view text) { return std::get<ServerAddress>(parseServerAddress(text)); };
  EXPECT_TRUE(address("SMB://Server/Public/").sameVolume(address("smb://anna@server/Public")));
  EXPECT_FALSE(address("smb://server/Public").sameVolume(address("smb://server/public")));
  EXPECT_FALSE(address("smb://server/Public").sameVolume(address("smb://server:445/Public")));
  EXPECT_FALSE(address("sftp://server/Public").sameVolume(address("ftp://server/Public")));
}

TEST_F(NetworkTest, ValidatesInTheOrderOfItsRules) {
  const std::string noAddress = "Enter the server address, for example smb://server/Public.";
  const struct {
    ActionData data;
    std::optional<std::string> problem;
  } cases[] = {
      {{{"actionType", 5}}, "Unknown network command. Choose one from the menu."},
      {{{"subAction", "format"}, {"actionType", -1}}, "Unknown network command. Choose one from the menu."},
      {{}, noAddress},
      {{{"subAction", "connect"}, {"url", "  "}}, noAddress},
      {{{"subAction", "eject"}},
       "Enter the server address of the volume to unmount, or turn on \u201cAll network volumes\u201d."},
      {{{"subAction", "eject"}, {"allNetworkVolumes", true}}, std::nullopt},
      {{{"server", "not an address"}}, "That is not a server address. Enter it in the form smb://server/Public."},
      {{{"URL", "telnet://server/x"}},
       "Orla mounts smb, afp, nfs, sftp, ftp and WebDAV (http or https) addresses. Enter the address with one of "
       "these, for example smb://server/Public."},
      {{{"serverURL", "smb://anna:secret@server/Public"}},
       "Remove the password from the address. Orla keeps mount passwords in the keychain, not in actions."},
      {{{"actionType", 2}, {"Server", "smb://anna:secret@server/Public"}},
       "Remove the password from the address. Orla keeps mount passwords in the keychain, not in actions."},
      {{{"serverURL", "afp://server"}}, "Add the share to the address, for example smb://server/Public."},
      {{{"serverURL", "smb://server/Public"}, {"password", "pw"}},
       "Enter the user name for this password, or remove the password."},
      {{{"serverURL", "smb://server/Public"}, {"password", "<keychain>"}}, std::nullopt},
      {{{"serverURL", "smb://anna@server/Public"}, {"password", "pw"}}, std::nullopt},
      {{{"serverURL", "cifs://server/Public"}, {"User", "anna"}, {"Password", "pw"}}, std::nullopt},
      {{{"subAction", "setLocation"}}, "Enter the network location to switch to, for example Home."},
      {{{"subAction", "location"}, {"name", "Home"}, {"url", "junk"}}, std::nullopt},
      {{{"subAction", "menu"}}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(plugin.validate(c.data), c.problem) << ::testing::PrintToString(c.data);
    if (c.problem) {
      const PluginResult result = plugin.execute(c.data);
      EXPECT_EQ(result, PluginResult::failure(*c.problem));
      EXPECT_EQ(result.message().find("secret"), std::string::npos);
    }
  }
  EXPECT_TRUE(networkTrace().empty());
  EXPECT_TRUE(store->allKeys().empty());
}

TEST_F(NetworkTest, MovesATypedPasswordIntoTheKeychain) {
  servers({anna()});
  ActionData data{{"serverURL", "SMB://Server:445/Public"}, {"user", "anna"}, {"password", " " + kSecret + " "}};
  const std::string account = "network-smb://anna@server:445";
  EXPECT_EQ(NetworkCredentialStore::account(std::get<ServerAddress>(*NetworkPlugin::serverAddress(data)), "anna"),
            account);
  EXPECT_EQ(NetworkCredentialStore::resolvePassword(data), kSecret);
  EXPECT_EQ(store->load(account), kSecret);
  // A stored password wins over the one typed into the action.
  data["password"] = AnyCodable(std::string("typed"));
  EXPECT_EQ(NetworkCredentialStore::resolvePassword(data), kSecret);
  EXPECT_TRUE(NetworkCredentialStore::migrate(data));
  EXPECT_EQ(data.at("password"), AnyCodable(std::string("<keychain>")));
  EXPECT_EQ(store->load(account), kSecret);
  EXPECT_FALSE(NetworkCredentialStore::migrate(data));
  // Without a user there is no account to look up or to move it to.
  ActionData noUser{{"serverURL", "smb://server/Public"}, {"password", "other"}};
  EXPECT_EQ(NetworkCredentialStore::resolvePassword(noUser), std::nullopt);
  EXPECT_FALSE(NetworkCredentialStore::migrate(noUser));
  EXPECT_EQ(store->allKeys(), std::vector<std::string>{account});
}

TEST_F(NetworkTest, EachAnswerOfTheServerHasItsSentence) {
  const std::string v = "\u201cPublic\u201d";
  const ActionData typed{{"serverURL", "smb://server/Public"}, {"user", "anna"}, {"password", kSecret}};
  const ActionData wrong{{"serverURL", "smb://server/Public"}, {"user", "anna"}, {"password", "nope"}};
  const ActionData bare{{"serverURL", "smb://anna@server/Public"}};
  const ActionData noDialog{{"serverURL", "smb://anna@server/Public"}, {"askForPassword", false}};
  auto with = [](sim::SimNetworkServer s, std::string failure) {
    s.failure = std::move(failure);
    return s;
  };
  const struct {
    const char* name;
    sim::SimNetworkServer server;
    bool dialogEnters;
    ActionData data;
    PluginResult result;
  } cases[] = {
      {"mounted", anna(), false, typed, PluginResult::success("Mounted " + v + " at /Volumes/Public.")},
      {"refused", anna(), false, wrong,
       PluginResult::failure("The server refused the user name or password for " + v +
                             ". Save the right password in the keychain, or type it into the action once (Orla moves "
                             "it there), then click Test again.")},
      {"dialog cancelled", anna(), false, bare,
       PluginResult::failure("The password dialog was cancelled, so " + v +
                             " was not mounted. Run the action again and enter the password.")},
      {"dialog answered", anna(), true, bare, PluginResult::success("Mounted " + v + " at /Volumes/Public.")},
      {"no dialog", anna(), true, noDialog,
       PluginResult::failure(v + " needs a password. Type it into the action once (Orla keeps it in the keychain), or "
                                 "turn on \u201cAsk for password\u201d.")},
      {"unreachable", with(anna(), "unreachable"), false, typed,
       PluginResult::failure("Could not reach the server server. Check the address and the network, then click Test "
                             "again.")},
      {"unsupported", with(anna(), "unsupported"), false, typed,
       PluginResult::failure("This desktop cannot mount smb addresses. Use an smb:// address instead.")},
      {"other error", with(anna(), "Connection reset by peer."), false, typed,
       PluginResult::failure("Could not mount " + v +
                             ": Connection reset by peer. Check the address, then click Test again.")},
      {"error holding the password", with(anna(), "bad login anna/" + kSecret), false, typed,
       PluginResult::failure("Could not mount " + v +
                             ": the system reported an error. Check the address, then click Test again.")},
      {"no such share", anna(), false, {{"serverURL", "smb://server/Private"}, {"user", "anna"}},
       PluginResult::failure("Could not mount \u201cPrivate\u201d: The share does not exist. Check the address, then "
                             "click Test again.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store->remove("network-smb://anna@server");
    desktop->network().setState({});
    servers({c.server});
    desktop->network().update([&](sim::SimNetworkState& s) { s.dialogEntersPassword = c.dialogEnters; });
    const PluginResult result = plugin.execute(c.data);
    EXPECT_EQ(result, c.result);
    expectNoSecret(result);
  }
}

TEST_F(NetworkTest, ASecondMountOfTheSameVolumeAsksNothing) {
  servers({anna()});
  ASSERT_EQ(plugin.execute({{"serverURL", "smb://server/Public"}, {"user", "anna"}, {"password", kSecret}}).kind(),
            PluginResult::Kind::success);
  EXPECT_EQ(networkTrace(), std::vector<std::string>{"mount smb://server/Public as anna with \u2022\u2022\u2022, "
                                                     "dialog allowed"});
  desktop->clearTrace();
  const PluginResult again = plugin.execute({{"serverURL", "SMB://Server/Public/"}, {"reveal", true}});
  EXPECT_EQ(again, PluginResult::success("\u201cPublic\u201d is already mounted at /Volumes/Public. It could not be "
                                         "shown in the file manager."));
  EXPECT_TRUE(networkTrace().empty());
  // A mount folder that is there is shown.
  const std::string folder = std::filesystem::temp_directory_path().string();
  volumes({{"sftp://host:2222/srv", folder, false}});
  EXPECT_EQ(plugin.execute({{"serverURL", "sftp://ada@host:2222/srv/"}, {"openAfterMount", true}}),
            PluginResult::success("\u201csrv\u201d is already mounted at " + folder + "."));
  EXPECT_EQ(desktop->trace("reveal").size(), 2u);
  // A server mounted whole holds every address on it.
  volumes({{"sftp://host:2222", folder + "/", false}});
  EXPECT_EQ(plugin.execute({{"serverURL", "sftp://host:2222/home/My%20Files/"}}),
            PluginResult::success("\u201cMy Files\u201d is already mounted at " + folder + "/home/My Files."));
  EXPECT_EQ(plugin.execute({{"subAction", "unmount"}, {"url", "sftp://host:2222/home"}}),
            PluginResult::success("Unmounted \u201chome\u201d."));
  EXPECT_EQ(networkTrace().back(), "unmount " + folder + "/");
}

TEST_F(NetworkTest, AServerThatNeverAnswersIsGivenUpAfterSixtySeconds) {
  servers({anna(std::nullopt)});
  const auto before = desktop->monotonicNow();
  const PluginResult result =
      plugin.execute({{"serverURL", "smb://server/Public"}, {"user", "anna"}, {"password", kSecret}});
  EXPECT_EQ(result, PluginResult::failure("The server server did not answer within 60 seconds. Check the address and "
                                          "the network, then click Test again."));
  EXPECT_EQ(desktop->monotonicNow() - before, std::chrono::seconds(60));
  EXPECT_EQ(networkTrace().back(), "cancelled mount smb://server/Public");
  EXPECT_TRUE(desktop->network().state().volumes.empty());
  expectNoSecret(result);
}

TEST_F(NetworkTest, UnmountsWhatIsMountedAndNamesWhatStays) {
  const sim::SimNetworkVolume pub{"smb://server/Public", "/Volumes/Public", false};
  const sim::SimNetworkVolume busy{"sftp://host/home/ada", "/Volumes/ada", true};
  const sim::SimNetworkVolume dav{"https://dav.example.org/files", "/Volumes/files", false};
  const ActionData all{{"subAction", "unmount"}, {"allNetworkVolumes", true}};
  const struct {
    const char* name;
    std::vector<sim::SimNetworkVolume> before;
    ActionData data;
    PluginResult result;
    std::size_t left;
  } cases[] = {
      {"nothing", {}, all, PluginResult::success("No network volumes were mounted."), 0},
      {"not mounted", {dav}, {{"subAction", "eject"}, {"url", "smb://server/Public"}},
       PluginResult::success("\u201cPublic\u201d was not mounted."), 1},
      {"one", {pub, dav}, {{"subAction", "eject"}, {"url", "smb://SERVER/Public/"}},
       PluginResult::success("Unmounted \u201cPublic\u201d."), 1},
      {"all", {pub, dav}, all, PluginResult::success("Unmounted 2 network volumes."), 0},
      {"one busy", {busy}, {{"actionType", 2}, {"url", "sftp://host/home/ada"}},
       PluginResult::failure("\u201cada\u201d could not be unmounted; it may be in use. Close the files open on it, "
                             "then try again."),
       1},
      {"one busy of two", {pub, busy}, all,
       PluginResult::failure("These volumes could not be unmounted; they may be in use: \u201cada\u201d. Close the "
                             "files open on them, then try again."),
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    volumes(c.before);
    EXPECT_EQ(plugin.execute(c.data), c.result);
    EXPECT_EQ(desktop->network().state().volumes.size(), c.left);
  }
}

TEST_F(NetworkTest, SwitchesTheLocationByItsName) {
  const std::vector<std::string> names{"Automatic", "Home", "Office"};
  auto refusing = [](bool refuses, std::optional<std::chrono::milliseconds> delay) {
    return [=](sim::SimNetworkState& s) {
      s.refusesSwitch = refuses;
      s.switchDelay = delay;
    };
  };
  const struct {
    const char* name;
    std::string wanted;
    bool refuses;
    std::optional<std::chrono::milliseconds> delay;
    PluginResult result;
    std::string after;
    std::size_t requests;
    std::chrono::milliseconds waited;
  } cases[] = {
      {"by name", "home", false, std::chrono::milliseconds(0),
       PluginResult::success("Switched the network location to \u201cHome\u201d."), "Home", 1, {}},
      {"after a while", "Office", false, std::chrono::milliseconds(1000),
       PluginResult::success("Switched the network location to \u201cOffice\u201d."), "Office", 1,
       std::chrono::milliseconds(1000)},
      {"already", "AUTOMATIC", false, std::chrono::milliseconds(0),
       PluginResult::success("The network location is already \u201cAutomatic\u201d."), "Automatic", 0, {}},
      {"refused", "Home", true, std::chrono::milliseconds(0),
       PluginResult::failure("The system refused to switch to \u201cHome\u201d. Switch it in System Settings \u2192 "
                             "Network, then try again."),
       "Automatic", 1, {}},
      {"never", "Home", false, std::nullopt,
       PluginResult::failure("The system did not switch to \u201cHome\u201d within 30 seconds. Check it in System "
                             "Settings \u2192 Network, then try again."),
       "Automatic", 1, std::chrono::seconds(30)},
      {"unknown", "Hom", false, std::chrono::milliseconds(0),
       PluginResult::failure("There is no network location named \u201cHom\u201d. Locations here: Automatic, Home, "
                             "Office. Check the name, then click Test again."),
       "Automatic", 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    locations(names, "Automatic");
    desktop->network().update(refusing(c.refuses, c.delay));
    desktop->clearTrace();
    const auto before = desktop->monotonicNow();
    EXPECT_EQ(plugin.execute({{"subAction", "switchLocation"}, {"location", c.wanted}}), c.result);
    EXPECT_EQ(desktop->network().state().currentLocation, c.after);
    EXPECT_EQ(networkTrace().size(), c.requests);
    EXPECT_EQ(desktop->monotonicNow() - before, c.waited);
  }
}

TEST_F(NetworkTest, TheMenuMarksTheCurrentLocation) {
  EXPECT_EQ(plugin.execute({{"subAction", "locationMenu"}}),
            PluginResult::failure("No network locations are set up. Add one in System Settings \u2192 Network, then "
                                  "try again."));
  locations({"Automatic", "Home"}, "Automatic");
  desktop->scriptMenuChoice(std::nullopt);
  EXPECT_EQ(plugin.execute({{"subAction", "menu"}}), PluginResult::silentSuccess());
  desktop->scriptMenuChoice("Home");
  EXPECT_EQ(plugin.execute({{"actionType", 4}}),
            PluginResult::success("Switched the network location to \u201cHome\u201d."));
  EXPECT_EQ(desktop->network().state().currentLocation, "Home");
}

TEST_F(NetworkTest, ADesktopWithoutTheServicesSaysSo) {
  Platform::Services services;
  auto bare = std::make_shared<Platform>("bare", std::move(services), std::set<Capability>{});
  NetworkPlugin without(bare);
  EXPECT_EQ(without.execute({{"serverURL", "smb://server/Public"}}),
            PluginResult::failure("Network volumes are not available on this desktop in this build of Orla."));
  EXPECT_EQ(without.execute({{"actionType", 4}}),
            PluginResult::failure("Network locations are not available on this desktop in this build of Orla."));
}

TEST_F(NetworkTest, TheSceneKeepsNoPassword) {
  const nlohmann::json scene = {
      {"network",
       {{"servers", {{{"address", "smb://server"}, {"shares", {"Public"}}, {"user", "anna"}, {"password", kSecret}}}},
        {"locations", {"Automatic", "Home"}},
        {"currentLocation", "Home"},
        {"passwordDialog", "enter"}}}};
  ASSERT_TRUE(sim::loadState(*desktop, scene));
  const nlohmann::json saved = sim::saveState(*desktop);
  EXPECT_EQ(saved.dump().find(kSecret), std::string::npos);
  EXPECT_EQ(saved["network"]["servers"][0]["passwordDigest"], sim::passwordDigest(kSecret));
  sim::SimDesktop again;
  const auto loaded = sim::loadState(again, saved);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(sim::saveState(again), saved);
  EXPECT_EQ(plugin.execute({{"serverURL", "smb://server/Public"}, {"user", "anna"}, {"password", kSecret}}),
            PluginResult::success("Mounted \u201cPublic\u201d at /Volumes/Public."));
  for (const nlohmann::json& bad : {nlohmann::json{{"network", {{"servers", {{{"address", "smb://s/share"}}}}}}},
                                    nlohmann::json{{"network", {{"currentLocation", "Nowhere"}}}},
                                    nlohmann::json{{"network", {{"passwordDialog", "maybe"}}}},
                                    nlohmann::json{{"network", {{"volumes", {{{"address", "x"}}}}}}}})
    EXPECT_FALSE(sim::loadState(again, bad)) << bad.dump();
}

}  // namespace
}  // namespace orla
