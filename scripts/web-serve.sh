#!/usr/bin/env bash
# Serves the browser build (build/web/) with nginx on a loopback port, as the invoking user: its prefix, config,
# pid file and logs live under build/web-serve/NAME/, nothing under /etc or /var is touched.
#   bash scripts/web.sh --serve [--port N]          serve until Ctrl-C (a free port by default; the URL is printed)
#   bash scripts/web.sh --no-build --serve --background [--name NAME] [--root DIR] [--port N]
#                                                   start it, print the URL and the pid file, and return
#   bash scripts/web.sh --no-build --serve --stop [--name NAME]   stop a server started with --background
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

usage() { sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; }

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

state="$root_dir/build/web-serve/$name"
conf="$state/nginx.conf"
pidfile="$state/nginx.pid"
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"

stop_server() {
  if [ -f "$pidfile" ]; then
    local pid
    pid="$(cat "$pidfile")"
    # Only our own nginx: a pid file left from before a reboot may name some other process by now.
    if [[ "$pid" =~ ^[0-9]+$ ]] && tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null | grep -qF -- "-c $conf"; then
      kill -QUIT "$pid"
      for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
      if kill -0 "$pid" 2>/dev/null; then kill -TERM "$pid" 2>/dev/null || true; fi
    fi
    rm -f "$pidfile"
  fi
}

if [ "$mode" = stop ]; then
  stop_server
  echo "web: stopped $name"
  exit 0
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
  # Started by root, the workers would otherwise drop to nobody and might not read the files.
  if [ "$(id -u)" -eq 0 ]; then user_line="user $(id -un) $(id -gn);"; fi
  cat >"$conf" <<EOF
# Written by scripts/web-serve.sh; rewritten at each start.
$user_line
worker_processes 1;
daemon $([ "$mode" = background ] && echo on || echo off);
pid $pidfile;
error_log $state/logs/error.log warn;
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
  access_log $state/logs/access.log;
  client_body_temp_path $state/tmp/body;
  proxy_temp_path $state/tmp/proxy;
  fastcgi_temp_path $state/tmp/fastcgi;
  uwsgi_temp_path $state/tmp/uwsgi;
  scgi_temp_path $state/tmp/scgi;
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
$([ "$tls" = 1 ] && printf '    ssl_certificate %s;\n    ssl_certificate_key %s;\n' "$state/tls/cert.pem" "$state/tls/key.pem")
    root $site;
    index index.html;
    add_header Cache-Control \$pw_cache_control always;
    add_header Access-Control-Allow-Origin \$pw_allow_origin always;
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

stop_server  # an earlier server of the same name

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
