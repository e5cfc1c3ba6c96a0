"""Real servers on the loopback interface for the network tests: Samba with a share that needs a
login and a guest share, an SSH server for SFTP with its own key, and a private D-Bus session
bus on which GVfs mounts them (with its FUSE folder, so mounted shares have local paths).

Everything lives in one temporary folder and is stopped and removed by close(). A server that
cannot start raises Unavailable with the reason, which the tests turn into a skip."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time

SMB_USER = "tvluser"
SMB_PASSWORD = "Loop-back secret 7"


class Unavailable(Exception):
    pass


def free_port():
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for_port(port, seconds=10.0):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def alive(pid):
    """True while `pid` runs; a zombie waiting to be reaped counts as gone."""
    try:
        with open(f"/proc/{pid}/stat", encoding="ascii", errors="replace") as f:
            state = f.read().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state not in ("Z", "X")


def stop_pid(pid, seconds=5.0):
    try:
        os.kill(pid, signal.SIGTERM)
    except ProcessLookupError:
        return
    end = time.monotonic() + seconds
    while alive(pid) and time.monotonic() < end:
        time.sleep(0.05)
    if alive(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def which(program, extra=("/usr/sbin", "/usr/libexec/gvfs", "/usr/libexec")):
    found = shutil.which(program)
    if found:
        return found
    for folder in extra:
        candidate = os.path.join(folder, program)
        if os.access(candidate, os.X_OK):
            return candidate
    return None


class LoopbackServers:
    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="tavelin-net-")
        os.chmod(self.root, 0o755)
        self.smb_port = None
        self.ssh_port = None
        self.smbd_pid = None
        self.sshd_pid = None
        self.bus_pid = None
        self.bus_address = None
        self.runtime = os.path.join(self.root, "run")
        self.env = None

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    # --- Samba -------------------------------------------------------------------------------

    def start_samba(self):
        smbd, smbpasswd = which("smbd"), which("smbpasswd")
        if not smbd or not smbpasswd:
            raise Unavailable("Samba is not installed (smbd, smbpasswd)")
        base = self.path("samba")
        for sub in ("private", "lock", "state", "cache", "pid", "ncalrpc", "log", "secure",
                    "public"):
            os.makedirs(os.path.join(base, sub), exist_ok=True)
        os.chmod(os.path.join(base, "public"), 0o777)
        self.smb_port = free_port()
        with open(os.path.join(base, "users.map"), "w", encoding="ascii") as f:
            f.write(f"root = {SMB_USER}\n")
        conf = os.path.join(base, "smb.conf")
        with open(conf, "w", encoding="ascii") as f:
            f.write(f"""[global]
  server role = standalone server
  interfaces = 127.0.0.1
  bind interfaces only = yes
  smb ports = {self.smb_port}
  disable netbios = yes
  passdb backend = tdbsam:{base}/private/passdb.tdb
  private dir = {base}/private
  lock directory = {base}/lock
  state directory = {base}/state
  cache directory = {base}/cache
  pid directory = {base}/pid
  ncalrpc dir = {base}/ncalrpc
  log file = {base}/log/log.%m
  username map = {base}/users.map
  rpc start on demand helpers = no
  map to guest = Bad User
  load printers = no
  printing = bsd
  printcap name = /dev/null
  disable spoolss = yes
  server min protocol = SMB2
[secure]
  path = {base}/secure
  read only = no
  valid users = root {SMB_USER}
  force user = root
[public]
  path = {base}/public
  read only = no
  guest ok = yes
  force user = root
""")
        self.smb_conf = conf
        done = subprocess.run([smbpasswd, "-c", conf, "-s", "-a", "root"],
                              input=f"{SMB_PASSWORD}\n{SMB_PASSWORD}\n", text=True,
                              capture_output=True, check=False)
        if done.returncode != 0:
            raise Unavailable(f"smbpasswd failed: {done.stderr.strip()}")
        done = subprocess.run([smbd, "-D", "-s", conf, "-l", os.path.join(base, "log")],
                              capture_output=True, text=True, check=False)
        if done.returncode != 0 or not wait_for_port(self.smb_port):
            raise Unavailable(f"smbd did not start: {done.stderr.strip()}")
        self.smbd_pid = self._read_pid(os.path.join(base, "pid"), "smbd")

    def _read_pid(self, folder, prefix):
        end = time.monotonic() + 5
        while time.monotonic() < end:
            for name in os.listdir(folder):
                if name.startswith(prefix) and name.endswith(".pid"):
                    with open(os.path.join(folder, name), encoding="ascii") as f:
                        text = f.read().strip()
                    if text:
                        return int(text)
            time.sleep(0.05)
        return None

    def stop_samba(self):
        if self.smbd_pid:
            # A paused server (pause_samba) would keep its stopped children.
            children = self._samba_pids()[1:]
            self.resume_samba()
            stop_pid(self.smbd_pid)
            for pid in children:
                stop_pid(pid)
            self.smbd_pid = None

    def restart_samba(self):
        smbd = which("smbd")
        subprocess.run([smbd, "-D", "-s", self.smb_conf, "-l", self.path("samba", "log")],
                       check=True)
        wait_for_port(self.smb_port)
        self.smbd_pid = self._read_pid(self.path("samba", "pid"), "smbd")

    def _samba_pids(self):
        """smbd and the processes it started (one serves each connection)."""
        found = [self.smbd_pid] if self.smbd_pid else []
        for pid in list(found):
            children = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True,
                                      check=False).stdout.split()
            found += [int(c) for c in children]
        return found

    def pause_samba(self):
        """smbd keeps its connections but answers nothing, as a server that hangs."""
        for pid in self._samba_pids():
            os.kill(pid, signal.SIGSTOP)

    def resume_samba(self):
        for pid in self._samba_pids():
            os.kill(pid, signal.SIGCONT)

    def smb_share_folder(self, share):
        return self.path("samba", share)

    # --- SSH ---------------------------------------------------------------------------------

    def start_ssh(self):
        sshd, keygen = which("sshd"), which("ssh-keygen")
        ssh = shutil.which("ssh")
        if not sshd or not keygen or not ssh:
            raise Unavailable("OpenSSH is not installed (sshd, ssh, ssh-keygen)")
        base = self.path("ssh")
        os.makedirs(base, mode=0o700, exist_ok=True)
        os.makedirs(self.path("ssh", "home"), exist_ok=True)
        os.makedirs(self.path("bin"), exist_ok=True)
        for key in ("host", "client"):
            subprocess.run([keygen, "-q", "-t", "ed25519", "-N", "", "-f",
                            os.path.join(base, key)], check=True)
        shutil.copy(os.path.join(base, "client.pub"), os.path.join(base, "authorized_keys"))
        os.chmod(os.path.join(base, "authorized_keys"), 0o600)
        self.ssh_port = free_port()
        conf = os.path.join(base, "sshd_config")
        with open(conf, "w", encoding="ascii") as f:
            f.write(f"""Port {self.ssh_port}
ListenAddress 127.0.0.1
HostKey {base}/host
PidFile {base}/sshd.pid
AuthorizedKeysFile {base}/authorized_keys
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
Subsystem sftp internal-sftp
""")
        client_conf = os.path.join(base, "ssh_config")
        with open(client_conf, "w", encoding="ascii") as f:
            f.write(f"""Host *
  IdentityFile {base}/client
  IdentitiesOnly yes
  UserKnownHostsFile /dev/null
  StrictHostKeyChecking no
  LogLevel ERROR
""")
        # GVfs starts plain `ssh` from PATH and would read root's own ~/.ssh otherwise.
        wrapper = self.path("bin", "ssh")
        with open(wrapper, "w", encoding="ascii") as f:
            f.write(f"#!/bin/sh\nexec {ssh} -F {client_conf} \"$@\"\n")
        os.chmod(wrapper, 0o755)
        # The privilege-separation folder the system's own service would create.
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
        done = subprocess.run([sshd, "-f", conf], capture_output=True, text=True, check=False)
        if done.returncode != 0 or not wait_for_port(self.ssh_port):
            raise Unavailable(f"sshd did not start: {done.stderr.strip()}")
        self.sshd_pid = self._read_pid(base, "sshd")

    def stop_ssh(self):
        if self.sshd_pid:
            stop_pid(self.sshd_pid)
            self.sshd_pid = None

    # --- D-Bus and GVfs ----------------------------------------------------------------------

    def start_bus(self):
        if not os.path.exists("/dev/fuse"):
            raise Unavailable("/dev/fuse is missing, so GVfs cannot give mounted shares a path")
        daemon = which("dbus-daemon")
        gvfs_services = "/usr/share/dbus-1/services"
        needed = ["org.gtk.vfs.Daemon.service", "org.gtk.vfs.Metadata.service"]
        if not daemon or not all(os.path.exists(os.path.join(gvfs_services, s)) for s in needed):
            raise Unavailable("dbus-daemon or GVfs is not installed")
        services = self.path("bus", "services")
        os.makedirs(services, exist_ok=True)
        for s in needed:
            os.symlink(os.path.join(gvfs_services, s), os.path.join(services, s))
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        os.makedirs(self.path("home"), exist_ok=True)
        conf = self.path("bus", "session.conf")
        with open(conf, "w", encoding="ascii") as f:
            f.write(f"""<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path={self.path("bus", "socket")}</listen>
  <auth>EXTERNAL</auth>
  <servicedir>{services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
""")
        env = {
            "PATH": self.path("bin") + ":/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin",
            "HOME": self.path("home"),
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": self.path("home", ".config"),
            "XDG_DATA_HOME": self.path("home", ".local", "share"),
            "XDG_CACHE_HOME": self.path("home", ".cache"),
            "GIO_USE_VOLUME_MONITOR": "unix",
            "GVFS_REMOTE_VOLUME_MONITOR_IGNORE": "1",
            "LC_ALL": "C.UTF-8",
        }
        os.makedirs(self.path("bin"), exist_ok=True)
        done = subprocess.run([daemon, f"--config-file={conf}", "--fork", "--print-address=1",
                               "--print-pid=1"], capture_output=True, text=True, env=env,
                              check=False)
        lines = done.stdout.split()
        if done.returncode != 0 or len(lines) < 2:
            raise Unavailable(f"dbus-daemon did not start: {done.stderr.strip()}")
        self.bus_address, self.bus_pid = lines[0], int(lines[1])
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self.env = env
        # Start GVfs now, so its FUSE folder is there before the first mount.
        subprocess.run(["gio", "mount", "-l"], env=env, capture_output=True, check=False,
                       timeout=30)
        fuse = os.path.join(self.runtime, "gvfs")
        end = time.monotonic() + 10
        while time.monotonic() < end and not os.path.ismount(fuse):
            time.sleep(0.05)
        if not os.path.ismount(fuse):
            raise Unavailable("gvfsd-fuse did not mount its folder (FUSE refused?)")

    def _bus_pids(self):
        """The process of every connection on the private bus except the bus's own."""
        pids = set()
        names = subprocess.run(
            ["dbus-send", f"--bus={self.bus_address}", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"],
            capture_output=True, text=True, check=False).stdout
        for line in names.splitlines():
            line = line.strip()
            if not line.startswith('string ":'):
                continue
            name = line.split('"')[1]
            reply = subprocess.run(
                ["dbus-send", f"--bus={self.bus_address}", "--print-reply",
                 "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                 "org.freedesktop.DBus.GetConnectionUnixProcessID", f"string:{name}"],
                capture_output=True, text=True, check=False).stdout
            for word in reply.split():
                if word.isdigit():
                    pids.add(int(word))
        pids.discard(self.bus_pid)
        pids.discard(os.getpid())
        return pids

    def unmount_all(self):
        if not self.env:
            return
        listing = subprocess.run(["gio", "mount", "-l"], env=self.env, capture_output=True,
                                 text=True, check=False, timeout=30).stdout
        for line in listing.splitlines():
            if "->" in line and line.strip().startswith("Mount("):
                uri = line.split("->", 1)[1].strip()
                subprocess.run(["gio", "mount", "-f", "-u", uri], env=self.env, capture_output=True,
                               check=False, timeout=30)

    def stop_bus(self):
        if not self.bus_pid:
            return
        try:
            self.unmount_all()
        except (OSError, subprocess.SubprocessError):
            pass
        for pid in self._bus_pids():
            stop_pid(pid)
        fuse = os.path.join(self.runtime, "gvfs")
        if os.path.ismount(fuse):
            subprocess.run(["fusermount", "-u", "-z", fuse], capture_output=True, check=False)
        stop_pid(self.bus_pid)
        self.bus_pid = None

    def close(self):
        self.stop_bus()
        self.stop_samba()
        self.stop_ssh()
        shutil.rmtree(self.root, ignore_errors=True)
