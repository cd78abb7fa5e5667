#!/usr/bin/env bash
# Serves the browser build (build/web/) with nginx on a loopback port, as the invoking user: its prefix, config,
# pid file and logs live under build/web-serve/NAME/, nothing under /etc or /var is touched. Started as root,
# the workers run as the served folder's owner (nobody when root owns it). Only the folder is served: a
# symbolic link is followed only where it and its target have one owner, and no name starting with a dot is
# served. Paths go into the configuration quoted; a path holding '$' or a control character is refused.
#   bash scripts/web.sh --serve [--port N]          serve until Ctrl-C (a free port by default; the URL is printed)
#   bash scripts/web.sh --no-build --serve --background [--name NAME] [--root DIR] [--port N]
#                                                   start it, print the URL and the pid file, and return
#   bash scripts/web.sh --no-build --serve --stop [--name NAME]   stop a server started with --background (its
#                                                   process group), and say whether its port is free
#   bash scripts/web.sh --no-build --serve --check [--root DIR]   write the config and check it with nginx -t
#   --tls [--host NAME_OR_IP]...  serve HTTPS (WebXR needs a secure context) with a certificate made once by
#                                 openssl for localhost, 127.0.0.1 and each --host (build/web-serve/NAME/tls/:
#                                 install cert.pem on the phone as a CA certificate)
#   --listen ADDR                 the address to listen on (default 127.0.0.1; 0.0.0.0 lets a phone on the
#                                 network in)
# What it serves: `application/wasm` for .wasm; gzip for text, JSON, JavaScript, WebAssembly and the data file,
# and a pre-compressed FILE.gz beside FILE is sent as it is; `Cache-Control: no-cache` (revalidate each time,
# a 304 while unchanged) for every file whose name stays the same when its contents change (index.html,
# pitchwalk.js/.wasm/.data, catalog.json, the sample content), `public, max-age=31536000, immutable` for
# digest-named files (NAME.<20 hex digits>.EXT, as `pitchwalk content publish` writes them); and
# `Access-Control-Allow-Origin: *` under any content/ folder, so that a page from another origin may use it.
set -euo pipefail
cd "$(dirname "$0")/.."
root_dir="$(pwd)"

usage() { sed -n '2,23p' "$0" | sed 's/^# \{0,1\}//'; }

site="$root_dir/build/web"
root_given=0
name="web"
port=""
mode="foreground"
tls=0
hosts=()
listen="127.0.0.1"
while [ $# -gt 0 ]; do
  case "$1" in
    --serve) ;;
    --port) [ $# -ge 2 ] || { echo "web: --port needs a number" >&2; exit 2; }; port="$2"; shift ;;
    --root) [ $# -ge 2 ] || { echo "web: --root needs a folder" >&2; exit 2; }; site="$2"; root_given=1; shift ;;
    --name) [ $# -ge 2 ] || { echo "web: --name needs a name" >&2; exit 2; }; name="$2"; shift ;;
    --background) mode="background" ;;
    --stop) mode="stop" ;;
    --check) mode="check" ;;
    --tls) tls=1 ;;
    --host) [ $# -ge 2 ] || { echo "web: --host needs a name or an address" >&2; exit 2; }; hosts+=("$2"); shift ;;
    --listen) [ $# -ge 2 ] || { echo "web: --listen needs an address" >&2; exit 2; }; listen="$2"; shift ;;
    -h|--help) usage; exit 0 ;;
    *) echo "web: unknown option '$1'" >&2; usage >&2; exit 2 ;;
  esac
  shift
done

if [ -n "$port" ] && ! [[ "$port" =~ ^[0-9]+$ && "$port" -ge 1 && "$port" -le 65535 ]]; then
  echo "web: --port '$port' is not a port number (1 to 65535)" >&2
  exit 2
fi
if ! [[ "$name" =~ ^[A-Za-z0-9_-]+$ ]]; then
  echo "web: --name '$name' may hold only letters, digits, '-' and '_'" >&2
  exit 2
fi

if ! [[ "$listen" =~ ^[0-9]{1,3}(\.[0-9]{1,3}){3}$ ]]; then
  echo "web: --listen '$listen' is not an IPv4 address" >&2
  exit 2
fi
for host in "${hosts[@]}"; do
  if ! [[ "$host" =~ ^[A-Za-z0-9.-]+$ ]]; then
    echo "web: --host '$host' may hold only letters, digits, '.' and '-'" >&2
    exit 2
  fi
done

# A path for nginx.conf: nginx expands '$' even inside quotes, and a control character (a newline) would end the
# value, so those are refused; everything else goes in double quotes, with '\' and '"' escaped.
refuse_special() {
  if [[ "$2" == *'$'* || "$2" =~ [[:cntrl:]] ]]; then
    echo "web: $1 '$2' holds a '\$' or a control character, which nginx cannot take in a path" >&2
    exit 2
  fi
}
quoted() {
  local v="$1"
  v="${v//\\/\\\\}"
  v="${v//\"/\\\"}"
  printf '"%s"' "$v"
}
refuse_special "the project's folder" "$root_dir"

state="$root_dir/build/web-serve/$name"
conf="$state/nginx.conf"
pidfile="$state/nginx.pid"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

# The processes of nginx in a process group: their titles start with "nginx: " (master, workers, cache).
group_members() {
  local want="$1" dir stat pid
  for dir in /proc/[0-9]*; do
    stat="$(cat "$dir/stat" 2>/dev/null)" || continue
    read -r _ _ pgrp _ <<<"${stat##*) }"
    [ "$pgrp" = "$want" ] || continue
    tr '\0' ' ' <"$dir/cmdline" 2>/dev/null | grep -q '^nginx: ' || continue
    pid="${dir#/proc/}"
    echo "$pid"
  done
}

# Whether pid is the master of this name's nginx (its title names our configuration).
our_master() {
  [[ "$1" =~ ^[0-9]+$ ]] && tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF -- "-c $conf"
}

# Stops this name's server: the process group a background start recorded (which reaches the workers even when
# the master is gone), else the master in the pid file. Only nginx's own processes are signalled: a group with a
# master that is not ours, or a pid file naming another process by now (after a reboot), is left alone. Sets
# stop_message to what it found; fails when something is left running or the port still answers.
stop_server() {
  local pgid="" members="" master="" found=0 port="" probe=""
  [ -f "$state/pgid" ] && pgid="$(cat "$state/pgid")"
  [ -f "$state/port" ] && port="$(cat "$state/port")"
  [ -f "$state/probe" ] && probe="$(cat "$state/probe")"
  [ -f "$pidfile" ] && master="$(cat "$pidfile")"
  [ -n "$pgid$port$master" ] && found=1
  if [[ "$pgid" =~ ^[0-9]+$ ]]; then
    members="$(group_members "$pgid")"
    local pid
    for pid in $members; do
      if tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -q '^nginx: master' && ! our_master "$pid"; then
        members=""  # the group of another nginx by now
        break
      fi
    done
  fi
  if [ -z "$members" ] && our_master "$master"; then members="$master"; fi
  stop_message=""
  local left="" count=0
  if [ -n "$members" ]; then
    count=$(echo "$members" | wc -w)
    signal_all() {
      if [ -n "$pgid" ] && [ "$members" != "$master" ]; then kill "-$1" -- "-$pgid" 2>/dev/null || true
      else kill "-$1" $members 2>/dev/null || true; fi
    }
    alive() { local p; for p in $members; do kill -0 "$p" 2>/dev/null && echo "$p"; done; }
    signal_all QUIT
    for _ in $(seq 50); do [ -z "$(alive)" ] && break; sleep 0.1; done
    if [ -n "$(alive)" ]; then signal_all TERM; for _ in $(seq 20); do [ -z "$(alive)" ] && break; sleep 0.1; done; fi
    left="$(alive | tr '\n' ' ')"
  fi
  rm -f "$pidfile" "$state/pgid"
  if [ -n "$left" ]; then
    stop_message="web: $name: nginx ($left) did not stop"
    return 1
  fi
  local what
  if [ "$count" -eq 1 ]; then what="stopped $name (its nginx)"
  elif [ "$count" -gt 1 ]; then what="stopped $name ($count nginx processes)"
  elif [ "$found" = 1 ]; then what="$name was not running any more"
  else what="no server $name was running here"; fi
  if [[ "$port" =~ ^[0-9]+$ ]]; then
    [ -n "$probe" ] || probe=127.0.0.1
    if (exec 3<>"/dev/tcp/$probe/$port") 2>/dev/null; then
      stop_message="web: $what, but port $port still answers: another program listens there"
      rm -f "$state/port" "$state/probe"
      return 1
    fi
    what="$what; port $port is free"
    rm -f "$state/port" "$state/probe"
  fi
  stop_message="web: $what"
}

if [ "$mode" = stop ]; then
  if stop_server; then echo "$stop_message"; exit 0; fi
  echo "$stop_message" >&2
  exit 1
fi

if [ ! -x "$nginx_bin" ]; then
  echo "web: nginx is not installed (scripts/setup.sh installs nginx-light)" >&2
  exit 1
fi
if [ "$mode" != check ] && [ "$root_given" = 0 ] && [ ! -f "$site/index.html" ]; then
  echo "web: $site has no index.html: build it first (bash scripts/web.sh)" >&2
  exit 1
fi
[ -d "$site" ] || { echo "web: there is no folder $site to serve" >&2; exit 1; }
site="$(cd "$site" && pwd)"
refuse_special "the folder to serve" "$site"

# Started as root, the workers run as the folder's owner, or as nobody when root owns it: they then read only
# what that user may.
worker_user=""
if [ "$(id -u)" -eq 0 ]; then
  worker_user="$(stat -c %U "$site")"
  if [ "$(stat -c %u "$site")" = 0 ] || ! id "$worker_user" >/dev/null 2>&1; then worker_user=nobody; fi
  id "$worker_user" >/dev/null 2>&1 || { echo "web: started as root, but there is no user nobody to run the workers" >&2; exit 1; }
  if command -v runuser >/dev/null && ! runuser -u "$worker_user" -- test -r "$site" -a -x "$site"; then
    echo "web: started as root, the workers run as $worker_user, who cannot read $site: serve a folder others may read" >&2
    exit 1
  fi
fi

# The certificate of --tls: made once per set of names, the key readable by the user only.
make_certificate() {
  local dir="$state/tls"
  local names="DNS:localhost,IP:127.0.0.1"
  local host
  for host in "${hosts[@]}"; do
    if [[ "$host" =~ ^[0-9.]+$ ]]; then names="$names,IP:$host"; else names="$names,DNS:$host"; fi
  done
  if [ -f "$dir/cert.pem" ] && [ -f "$dir/key.pem" ] && [ "$(cat "$dir/names" 2>/dev/null)" = "$names" ]; then
    return 0
  fi
  mkdir -p "$dir"
  (umask 077 && openssl req -x509 -newkey rsa:2048 -nodes -days 365 -subj "/CN=pitchwalk" \
    -addext "subjectAltName=$names" -addext "basicConstraints=critical,CA:TRUE" \
    -keyout "$dir/key.pem" -out "$dir/cert.pem" 2>"$dir/openssl.log") || {
    cat "$dir/openssl.log" >&2
    echo "web: openssl could not make the certificate" >&2
    exit 1
  }
  echo "$names" >"$dir/names"
  echo "web: made a certificate for $names: $dir/cert.pem"
}

scheme() { [ "$tls" = 1 ] && echo https || echo http; }

# The address a browser on this machine (or, with --host, elsewhere) opens.
url_host() {
  if [ ${#hosts[@]} -gt 0 ]; then echo "${hosts[0]}"; elif [ "$listen" = 0.0.0.0 ]; then echo 127.0.0.1; else echo "$listen"; fi
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

write_config() {
  local listen_port="$1"
  mkdir -p "$state/tmp" "$state/logs"
  local user_line=""
  if [ -n "$worker_user" ]; then user_line="user $(quoted "$worker_user") $(quoted "$(id -gn "$worker_user")");"; fi
  cat >"$conf" <<EOF
# Written by scripts/web-serve.sh; rewritten at each start.
$user_line
worker_processes 1;
daemon $([ "$mode" = background ] && echo on || echo off);
pid $(quoted "$pidfile");
error_log $(quoted "$state/logs/error.log") warn;
events { worker_connections 256; }
http {
  types {
    text/html html;
    text/css css;
    text/plain txt;
    application/javascript js mjs;
    application/wasm wasm;
    application/json json;
    application/octet-stream data bin;
    image/png png;
    image/jpeg jpg jpeg;
    image/svg+xml svg;
    audio/ogg ogg oga;
    audio/wav wav;
    audio/flac flac;
    font/ttf ttf;
  }
  default_type application/octet-stream;
  charset_types text/css text/plain application/javascript application/json;
  charset utf-8;
  access_log $(quoted "$state/logs/access.log");
  client_body_temp_path $(quoted "$state/tmp/body");
  proxy_temp_path $(quoted "$state/tmp/proxy");
  fastcgi_temp_path $(quoted "$state/tmp/fastcgi");
  uwsgi_temp_path $(quoted "$state/tmp/uwsgi");
  scgi_temp_path $(quoted "$state/tmp/scgi");
  sendfile on;
  tcp_nopush on;
  server_tokens off;

  gzip on;
  gzip_static on;
  gzip_vary on;
  gzip_comp_level 6;
  gzip_min_length 256;
  gzip_types text/css text/plain application/javascript application/wasm application/json
             application/octet-stream image/svg+xml font/ttf;

  # Digest-named files never change; every other name is revalidated on each use.
  map \$uri \$pw_cache_control {
    "~\\.[0-9a-f]{20}\\.[A-Za-z0-9]+\$" "public, max-age=31536000, immutable";
    default "no-cache";
  }
  map \$uri \$pw_allow_origin {
    "~/content/" "*";
    default "";
  }

  server {
    listen $listen:$listen_port$([ "$tls" = 1 ] && echo " ssl http2");
    server_name localhost;
$([ "$tls" = 1 ] && printf '    ssl_certificate %s;\n    ssl_certificate_key %s;\n' "$(quoted "$state/tls/cert.pem")" "$(quoted "$state/tls/key.pem")")
    root $(quoted "$site");
    # Beneath the folder, a link is followed only where it and its target have one owner.
    disable_symlinks if_not_owner $(quoted "from=$site");
    index index.html;
    add_header Cache-Control \$pw_cache_control always;
    add_header Access-Control-Allow-Origin \$pw_allow_origin always;
    # No dotfile or dot-folder (.git, .pitchwalk-publish.json, an editor's .swp) is served.
    location ~ /\\. {
      deny all;
    }
    location / {
      if (\$request_method = OPTIONS) { return 204; }
      try_files \$uri \$uri/ =404;
    }
  }
}
EOF
}

check_config() {
  "$nginx_bin" -t -q -p "$state" -c "$conf" -e "$state/logs/error.log"
}

if [ "$tls" = 1 ] && [ "$mode" != stop ]; then make_certificate; fi

if [ "$mode" = check ]; then
  write_config "${port:-8080}"
  check_config
  echo "web: $conf is valid"
  exit 0
fi

stop_server >/dev/null || true  # an earlier server of the same name

if [ "$mode" = foreground ]; then
  [ -n "$port" ] || port="$(free_port)"
  write_config "$port"
  check_config
  echo "web: serving $site at $(scheme)://$(url_host):$port/ (Ctrl-C stops)"
  exec "$nginx_bin" -p "$state" -c "$conf" -e "$state/logs/error.log"
fi

# In the background: nginx forks and the script returns once the port answers. A free port picked at random
# may be taken by someone else before nginx binds it: then another one is tried.
attempts=1
[ -n "$port" ] || attempts=5
chosen="$port"
for attempt in $(seq "$attempts"); do
  [ -n "$port" ] || chosen="$(free_port)"
  write_config "$chosen"
  check_config
  if "$nginx_bin" -p "$state" -c "$conf" -e "$state/logs/error.log" 2>"$state/logs/start.log"; then
    for _ in $(seq 100); do
      probe="$listen"
      [ "$probe" = 0.0.0.0 ] && probe=127.0.0.1
      if (exec 3<>"/dev/tcp/$probe/$chosen") 2>/dev/null; then
        # The master made its own session: its process group holds the workers, and --stop signals that group.
        master="$(cat "$pidfile" 2>/dev/null || true)"
        if [[ "$master" =~ ^[0-9]+$ ]] && [ "$(sed 's/^.*) //' "/proc/$master/stat" 2>/dev/null | awk '{ print $3 }')" = "$master" ]; then
          echo "$master" >"$state/pgid"
        fi
        echo "$probe" >"$state/probe"
        echo "$chosen" >"$state/port"
        echo "$(scheme)://$(url_host):$chosen/" >"$state/url"
        echo "web: serving $site at $(scheme)://$(url_host):$chosen/"
        echo "web: pid file $pidfile (stop: bash scripts/web.sh --no-build --serve --stop --name $name)"
        exit 0
      fi
      sleep 0.05
    done
    stop_server
    echo "web: nginx started but does not answer on port $chosen (see $state/logs/error.log)" >&2
    exit 1
  fi
  if [ "$attempt" -eq "$attempts" ] || ! grep -q "Address already in use" "$state/logs/start.log"; then
    cat "$state/logs/start.log" >&2
    echo "web: nginx did not start (see $state/logs/error.log)" >&2
    exit 1
  fi
done
