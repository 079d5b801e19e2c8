#!/usr/bin/env python3
"""End-to-end tests of `orla`'s network action on the Linux desktop itself
(no --sim), against real services started here: an sftp share served by a
private sshd on a loopback port (a throwaway host key; the user's key held by
a private ssh-agent), mounted through GVfs on a headless desktop of its own,
and NetworkManager's D-Bus interface played by python3-dbusmock on that
desktop's private system bus. Each test checks the effect from the other
side (the files through the mount folder, `gio mount -l`, the stand-in's
state and log), and every output is searched for the password.

    python3 tests/cli/test_linux_network.py --orla build/dev/tools/orla/orla
"""

import getpass
import json
import os
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import test_orla  # noqa: E402  (the runner)
from test_orla import OrlaTestCase, Run  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
HARNESS = REPO / "scripts" / "desktop-harness"
SERVICE = os.environ.get("ORLA_HOST_BUNDLE_ID", "pro.orla.OrlaPro")
SECRET = "n3t-Pa55-SECRET-\u00e9-41"
# dbusmock is Debian's, for Debian's Python.
SYSTEM_PYTHON = "/usr/bin/python3"
MOUNT_SENTENCE_LIMIT = 60 + 8  # the action's deadline, and the start of orla and GVfs


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if check():
            return True
        time.sleep(0.05)
    return False


def answers(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Services:
    """sshd, ssh-agent and a headless desktop whose session bus hands the
    agent to GVfs; started once for all tests, stopped by process id."""

    def __init__(self):
        self.dir = Path(tempfile.mkdtemp(prefix="orla-network-"))
        self.processes = []
        self.env = None
        self.harness = None
        self.sshd = None
        self.port = None
        self.user = getpass.getuser()
        self.share = self.dir / "share folder"
        self.why_not_sftp = None
        self.why_not_desktop = None

    def start(self):
        self.why_not_desktop = self.start_desktop()
        if not self.why_not_desktop:
            self.why_not_sftp = self.start_sftp()

    def spawn(self, args, log, env=None):
        with open(self.dir / log, "w") as out:
            process = subprocess.Popen(args, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
        self.processes.append(process)
        return process

    def start_desktop(self):
        if not HARNESS.exists():
            return "no scripts/desktop-harness"
        agent = shutil.which("ssh-agent")
        if not agent:
            return "no ssh-agent (openssh-client not installed)"
        self.agent_socket = self.dir / "agent.sock"
        self.spawn([agent, "-D", "-a", str(self.agent_socket)], "agent.log")
        if not wait_for("the agent", self.agent_socket.exists):
            return "ssh-agent did not start"
        env = {**os.environ, "SSH_AUTH_SOCK": str(self.agent_socket), "HARNESS_MOCK_LOGIND": "1"}
        started = subprocess.run([str(HARNESS), "start"], capture_output=True, text=True, env=env, timeout=60)
        self.env = dict(env)
        for line in started.stdout.splitlines():
            words = shlex.split(line)
            if words[:1] == ["export"]:
                for word in words[1:]:
                    key, _, value = word.partition("=")
                    self.env[key] = value
            elif words[:1] == ["unset"]:
                for key in words[1:]:
                    self.env.pop(key, None)
        self.harness = self.env.get("ORLA_DESKTOP_HARNESS")
        if started.returncode != 0 or not self.env.get("DBUS_SESSION_BUS_ADDRESS"):
            return "the headless desktop did not start: " + started.stderr.strip()
        return None

    def start_sftp(self):
        sshd = shutil.which("sshd") or "/usr/sbin/sshd"
        if not os.path.exists(sshd):
            return "no sshd (openssh-server not installed)"
        if not os.path.exists("/usr/libexec/gvfsd-sftp"):
            return "no GVfs sftp backend (gvfs-backends not installed)"
        for name in ("host", "user"):
            subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", str(self.dir / name)], check=True)
        (self.dir / "authorized_keys").write_text((self.dir / "user.pub").read_text())
        self.share.mkdir()
        (self.share / "notes.txt").write_text("mounted through GVfs\n")
        if os.geteuid() == 0:
            # sshd started by root wants its privilege separation folder.
            os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        self.port = free_port()
        (self.dir / "sshd_config").write_text(f"""\
Port {self.port}
ListenAddress 127.0.0.1
HostKey {self.dir / 'host'}
PidFile none
AuthorizedKeysFile {self.dir / 'authorized_keys'}
StrictModes no
PubkeyAuthentication yes
PasswordAuthentication yes
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp internal-sftp
LogLevel DEBUG1
""")
        self.sshd = self.spawn([sshd, "-D", "-e", "-f", str(self.dir / "sshd_config")], "sshd.log")
        if not wait_for("sshd", lambda: answers(self.port)):
            return "sshd did not start: " + self.sshd_log()[-400:]
        added = subprocess.run(["ssh-add", str(self.dir / "user")], capture_output=True, text=True,
                               env={**os.environ, "SSH_AUTH_SOCK": str(self.agent_socket)})
        if added.returncode != 0:
            return "ssh-add failed: " + added.stderr
        return None

    def sshd_log(self):
        path = self.dir / "sshd.log"
        return path.read_text(errors="replace") if path.exists() else ""

    def stop(self):
        if self.harness:
            subprocess.run([str(HARNESS), "stop", self.harness], capture_output=True, timeout=60)
        for process in self.processes:
            if process.poll() is None:
                process.kill()
                process.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


SERVICES = None


def setUpModule():
    global SERVICES
    SERVICES = Services()
    SERVICES.start()


def tearDownModule():
    if SERVICES:
        SERVICES.stop()


class NetworkTestCase(OrlaTestCase):
    def skipTest(self, reason):
        # CI installs every service these tests use: a skip there is a fault.
        if os.environ.get("CI"):
            self.fail("cannot run on CI: " + reason)
        super().skipTest(reason)

    def run_orla(self, *args, timeout=30):
        started = time.monotonic()
        completed = subprocess.run([str(test_orla.ORLA), *map(str, args)], capture_output=True, text=True,
                                   encoding="utf-8", cwd=self.cwd, env=SERVICES.env, timeout=timeout)
        run = Run(list(args), completed)
        run.seconds = time.monotonic() - started
        self.outputs.append(run.stdout + run.stderr)
        return run

    def network(self, params, timeout=30):
        return self.run_orla("--json", "run", "NetworkShortcut", json.dumps(params), timeout=timeout)

    def assertResult(self, run, kind, message):
        self.assertEqual(run.lines, [{"kind": "NetworkShortcut", "result": kind, "message": message}], repr(run))

    def setUp(self):
        super().setUp()
        self.outputs = []

    def tearDown(self):
        # No password in anything the runs wrote, nor in the server's log.
        for text in self.outputs + [SERVICES.sshd_log()]:
            self.assertNotIn(SECRET, text)
        super().tearDown()


class SftpShareTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        if SERVICES.why_not_desktop or SERVICES.why_not_sftp:
            self.skipTest(SERVICES.why_not_desktop or SERVICES.why_not_sftp)
        self.address = f"sftp://{SERVICES.user}@127.0.0.1:{SERVICES.port}{SERVICES.share}".replace(" ", "%20")
        self.addCleanup(self.unmount_all)

    def unmount_all(self):
        subprocess.run(["gio", "mount", "-u", f"sftp://{SERVICES.user}@127.0.0.1:{SERVICES.port}/"],
                       capture_output=True, env=SERVICES.env, timeout=30)

    def gio_mounts(self):
        return subprocess.run(["gio", "mount", "-l"], capture_output=True, text=True, env=SERVICES.env,
                              timeout=30).stdout

    def test_mounts_lists_and_unmounts_a_share(self):
        mount = self.network({"serverURL": self.address, "askForPassword": False})
        self.assertExit(mount, 0)
        [line] = mount.lines
        prefix = "Mounted \u201cshare folder\u201d at "
        self.assertTrue(line["message"].startswith(prefix), repr(mount))
        path = line["message"][len(prefix):-1]
        # The address is shown without its user; the folder is GVfs's.
        self.assertNotIn(SERVICES.user + "@", line["message"])
        self.assertIn(f"127.0.0.1:{SERVICES.port}", self.gio_mounts())
        if path.startswith("/"):
            self.assertTrue(path.startswith(SERVICES.env["XDG_RUNTIME_DIR"] + "/gvfs/"), path)
            self.assertEqual((Path(path) / "notes.txt").read_text(), "mounted through GVfs\n")
        elif os.path.exists("/dev/fuse"):
            self.fail(f"no folder on disk for the mount although FUSE is here: {path}")

        again = self.network({"serverURL": self.address.replace("127.0.0.1", "127.0.0.1") + "/"})
        self.assertResult(again, "success", f"\u201cshare folder\u201d is already mounted at {path}.")

        unmount = self.network({"subAction": "unmount", "url": self.address})
        self.assertResult(unmount, "success", "Unmounted \u201cshare folder\u201d.")
        self.assertNotIn(f"127.0.0.1:{SERVICES.port}", self.gio_mounts())
        if path.startswith("/"):
            self.assertFalse((Path(path) / "notes.txt").exists())
        self.assertResult(self.network({"subAction": "eject", "allNetworkVolumes": True}), "success",
                          "No network volumes were mounted.")

    def test_a_refused_password_is_kept_in_the_keyring_and_shown_nowhere(self):
        if not SERVICES.env.get("ORLA_HARNESS_KEYRING_PASSWORD"):
            self.skipTest("no Secret Service on the headless desktop")
        address = f"sftp://127.0.0.1:{SERVICES.port}/srv"
        account = f"network-sftp://nobody-orla@127.0.0.1:{SERVICES.port}"
        run = self.network({"serverURL": address, "user": "nobody-orla", "password": SECRET,
                            "askForPassword": False}, timeout=MOUNT_SENTENCE_LIMIT)
        self.assertResult(run, "failure",
                          "The server refused the user name or password for \u201csrv\u201d. Save the right password "
                          "in the keyring, or type it into the action once (Orla moves it there), then click "
                          "Test again.")
        stored = subprocess.run(["secret-tool", "lookup", "service", SERVICE, "account", account],
                                capture_output=True, text=True, env=SERVICES.env, timeout=20)
        self.addCleanup(subprocess.run, ["secret-tool", "clear", "service", SERVICE, "account", account],
                        capture_output=True, env=SERVICES.env, timeout=20)
        self.assertEqual(stored.stdout, SECRET)
        # The server saw the user try a password, which it refused.
        self.assertIn("Failed password for invalid user nobody-orla", SERVICES.sshd_log())
        # Without a stored password and without a dialog: its own sentence.
        none = self.network({"serverURL": f"sftp://127.0.0.1:{SERVICES.port}/other", "user": "nobody-else",
                             "askForPassword": False}, timeout=MOUNT_SENTENCE_LIMIT)
        self.assertResult(none, "failure",
                          "\u201cother\u201d needs a password. Type it into the action once (Orla keeps it in the "
                          "keyring), or turn on \u201cAsk for password\u201d.")

    def test_a_password_in_the_address_is_refused_before_anything_is_sent(self):
        before = SERVICES.sshd_log().count("Connection from")
        run = self.network({"serverURL": f"sftp://anna:{SECRET}@127.0.0.1:{SERVICES.port}/srv"})
        self.assertResult(run, "failure", "Remove the password from the address. Orla keeps mount passwords in the "
                                          "keyring, not in actions.")
        self.assertEqual(SERVICES.sshd_log().count("Connection from"), before)


class StalledAndVanishingServerTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        if SERVICES.why_not_desktop:
            self.skipTest(SERVICES.why_not_desktop)
        if not os.path.exists("/usr/libexec/gvfsd-sftp"):
            self.skipTest("no GVfs sftp backend (gvfs-backends not installed)")

    def test_a_server_that_accepts_and_never_answers_is_given_up_at_the_deadline(self):
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(8)
        held = []
        self.addCleanup(lambda: [s.close() for s in held + [listener]])

        def accept():
            while True:
                try:
                    held.append(listener.accept()[0])
                except OSError:
                    return
        threading.Thread(target=accept, daemon=True).start()
        port = listener.getsockname()[1]
        run = self.network({"serverURL": f"sftp://someone@127.0.0.1:{port}/x", "user": "someone",
                            "password": SECRET, "askForPassword": False}, timeout=MOUNT_SENTENCE_LIMIT + 30)
        self.assertResult(run, "failure", "The server 127.0.0.1 did not answer within 60 seconds. Check the address "
                                          "and the network, then click Test again.")
        self.assertTrue(held, "the server was never contacted")
        self.assertLess(run.seconds, MOUNT_SENTENCE_LIMIT, repr(run))

    def test_a_share_whose_server_goes_away_while_mounted(self):
        if SERVICES.why_not_sftp:
            self.skipTest(SERVICES.why_not_sftp)
        # A second sshd of its own, so that the other tests keep theirs.
        port = free_port()
        config = SERVICES.dir / "sshd_config"
        text = config.read_text().replace(f"Port {SERVICES.port}", f"Port {port}")
        (SERVICES.dir / f"sshd_{port}_config").write_text(text)
        sshd = SERVICES.spawn([shutil.which("sshd") or "/usr/sbin/sshd", "-D", "-e", "-f",
                               str(SERVICES.dir / f"sshd_{port}_config")], f"sshd_{port}.log")
        self.assertTrue(wait_for("sshd", lambda: answers(port)))
        address = f"sftp://{SERVICES.user}@127.0.0.1:{port}{SERVICES.share}".replace(" ", "%20")
        mounted = self.network({"serverURL": address, "askForPassword": False})
        self.assertEqual(mounted.lines[0]["result"], "success", repr(mounted))
        sshd.kill()
        sshd.wait()
        # Whether GVfs has noticed yet or not, the unmount ends in its
        # sentence, and the volume is gone after it.
        gone = self.network({"subAction": "unmount", "url": address})
        self.assertIn(gone.lines[0]["message"],
                      ["Unmounted \u201cshare folder\u201d.", "\u201cshare folder\u201d was not mounted."], repr(gone))
        self.assertLess(gone.seconds, 30 + 8)
        listed = subprocess.run(["gio", "mount", "-l"], capture_output=True, text=True, env=SERVICES.env,
                                timeout=30).stdout
        self.assertNotIn(f"127.0.0.1:{port}", listed)
        again = self.network({"serverURL": address, "askForPassword": False}, timeout=MOUNT_SENTENCE_LIMIT)
        self.assertResult(again, "failure", "Could not reach the server 127.0.0.1. Check the address and the "
                                            "network, then click Test again.")


MOCK_SETUP = r"""
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
nm = bus.get_object("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager")
mock = dbus.Interface(nm, "org.freedesktop.DBus.Mock")
settings = dbus.Interface(bus.get_object("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager/Settings"),
                          "org.freedesktop.NetworkManager.Settings")
device = mock.AddEthernetDevice("mock_Ethernet1", "eth0", 100)
paths = {}
for name, kind in [("Automatic", "802-3-ethernet"), ("lo", "loopback"), ("Home", "802-3-ethernet"),
                   ("br0", "bridge"), ("Office", "802-3-ethernet")]:
    paths[name] = settings.AddConnection(dbus.Dictionary({"connection": dbus.Dictionary(
        {"id": name, "type": kind, "uuid": "00000000-0000-4000-8000-00000000000" + str(len(paths))},
        signature="sv")}, signature="sa{sv}"))
mock.AddActiveConnection([device], paths["Automatic"], "/", "Automatic", dbus.UInt32(2))
print(paths["Home"])
"""

MOCK_ACTIVE = r"""
import sys, dbus
bus = dbus.bus.BusConnection(sys.argv[1])
props = dbus.Interface(bus.get_object("org.freedesktop.NetworkManager", "/org/freedesktop/NetworkManager"),
                       "org.freedesktop.DBus.Properties")
for path in props.Get("org.freedesktop.NetworkManager", "ActiveConnections"):
    active = dbus.Interface(bus.get_object("org.freedesktop.NetworkManager", path), "org.freedesktop.DBus.Properties")
    a = active.GetAll("org.freedesktop.NetworkManager.Connection.Active")
    print(a["Connection"], int(a["State"]))
"""


class NetworkManagerTest(NetworkTestCase):
    def setUp(self):
        super().setUp()
        if SERVICES.why_not_desktop:
            self.skipTest(SERVICES.why_not_desktop)
        self.bus = SERVICES.env.get("DBUS_SYSTEM_BUS_ADDRESS")
        if not self.bus:
            self.skipTest("no private system bus on the headless desktop (python3-dbusmock not installed)")
        self.log = self.tmp / "networkmanager.log"
        mock = subprocess.Popen([SYSTEM_PYTHON, "-m", "dbusmock", "--system", "--template", "networkmanager",
                                 "-l", str(self.log)], env={**SERVICES.env, "DBUS_SYSTEM_BUS_ADDRESS": self.bus},
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (mock.kill(), mock.wait()))
        self.assertTrue(wait_for("the stand-in", lambda: self.log.exists() or mock.poll() is not None))
        self.assertTrue(wait_for("the stand-in's name", lambda: subprocess.run(
            ["gdbus", "call", "--address", self.bus, "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.NameHasOwner",
             "org.freedesktop.NetworkManager"], capture_output=True, text=True, timeout=20).stdout.strip() == "(true,)"))
        setup = subprocess.run([SYSTEM_PYTHON, "-c", MOCK_SETUP, self.bus], capture_output=True, text=True,
                               timeout=20)
        self.assertEqual(setup.returncode, 0, setup.stderr)
        self.home = setup.stdout.strip()

    def active(self):
        out = subprocess.run([SYSTEM_PYTHON, "-c", MOCK_ACTIVE, self.bus], capture_output=True, text=True,
                             timeout=20).stdout
        return [tuple(line.split()) for line in out.splitlines()]

    def test_switches_to_a_profile_and_the_stand_in_sees_it_activated(self):
        unknown = self.network({"subAction": "location", "location": "Cafe"})
        self.assertResult(unknown, "failure", "There is no network location named \u201cCafe\u201d. Locations here: "
                                              "Automatic, Home, Office. Check the name, then click Test again.")
        already = self.network({"subAction": "location", "location": "automatic"})
        self.assertResult(already, "success", "The network location is already \u201cAutomatic\u201d.")
        self.assertNotIn("ActivateConnection", self.log.read_text())
        switched = self.network({"subAction": "switchLocation", "name": "home"})
        self.assertResult(switched, "success", "Switched the network location to \u201cHome\u201d.")
        self.assertIn((self.home, "2"), self.active())
        self.assertIn("ActivateConnection", self.log.read_text())

    def test_without_networkmanager_the_action_says_so(self):
        env = {**SERVICES.env, "DBUS_SYSTEM_BUS_ADDRESS": "unix:path=" + str(self.tmp / "no-bus")}
        completed = subprocess.run([str(test_orla.ORLA), "--json", "run", "NetworkShortcut",
                                    json.dumps({"actionType": 4})], capture_output=True, text=True, env=env,
                                   timeout=30, cwd=self.cwd)
        self.assertEqual(json.loads(completed.stdout)["message"],
                         "NetworkManager did not answer on the system bus, so Orla cannot read the network "
                         "locations. Start NetworkManager, then try again.")


class SimulatedNetworkTest(NetworkTestCase):
    """The simulated desktop writes no password to its trace or its state."""

    def test_no_password_in_the_trace_or_the_state_written_out(self):
        state = {"network": {"servers": [{"address": "smb://server", "shares": ["Public"], "user": "anna",
                                          "password": SECRET},
                                         {"address": "smb://slow", "delayMs": None}]}}
        path = self.write("state.json", state)
        out = self.tmp / "out.json"
        for params, kind in [({"serverURL": "smb://server/Public", "user": "anna", "password": SECRET}, "success"),
                             ({"serverURL": "smb://server/Public", "user": "anna", "password": "wrong"}, "success"),
                             ({"serverURL": "smb://slow/Public", "user": "anna", "password": SECRET}, "failure"),
                             ({"serverURL": f"smb://anna:{SECRET}@server/Public"}, "failure")]:
            run = self.run_orla("--json", "--trace", f"--sim={path}", "--state-out", out, "run", "NetworkShortcut",
                                json.dumps(params))
            self.assertEqual(run.lines[0]["result"], kind, repr(run))
            self.outputs.append(out.read_text())
            path = out.rename(self.tmp / "state-next.json")
        self.assertIn("\u2022\u2022\u2022", "".join(self.outputs))


def main():
    test_orla.run_suite("test_linux_network.py")


if __name__ == "__main__":
    main()
