# Shared by the load scripts under bench/: free ports, waiting for a listener, nginx as the
# ceiling (keep-alive off, static files), one wrk run, and the median of ratios. Source it; it
# keeps the PIDs it starts in STARTED_PIDS and ends only those, at exit.

STARTED_PIDS=""
LOAD_WORK=$(mktemp -d)
chmod 755 "$LOAD_WORK"

load_cleanup() {
  for pid in $STARTED_PIDS; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in $STARTED_PIDS; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$LOAD_WORK"
}
trap load_cleanup EXIT

# A loopback port that nothing listens on.
free_port() {
  local port
  for _ in $(seq 1 50); do
    port=$((20000 + RANDOM % 20000))
    if [ -z "$(ss -Htln "sport = :$port")" ]; then echo "$port"; return; fi
  done
  echo "load: no free port found" >&2
  exit 1
}

# Waits until something answers on the port, for up to 10 seconds.
wait_listening() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "load: nothing listens on port $1" >&2
  exit 1
}

# Starts nginx serving the folder $1 (keep-alive off, no access log) on port $2, or on a free port;
# sets NGINX_PORT and NGINX_PID. Call it directly, not in $(...), so its PID is remembered.
start_nginx() {
  local root=$1 port=${2:-}
  [ -n "$port" ] || port=$(free_port)
  mkdir -p "$LOAD_WORK/nginx-tmp"
  chmod -R a+rX "$root"
  cat >"$LOAD_WORK/nginx.conf" <<CONF
worker_processes $(nproc);
daemon off;
pid $LOAD_WORK/nginx.pid;
error_log $LOAD_WORK/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_timeout 0;
  types { text/xml xml; text/html html; }
  client_body_temp_path $LOAD_WORK/nginx-tmp/body;
  proxy_temp_path $LOAD_WORK/nginx-tmp/proxy;
  fastcgi_temp_path $LOAD_WORK/nginx-tmp/fastcgi;
  uwsgi_temp_path $LOAD_WORK/nginx-tmp/uwsgi;
  scgi_temp_path $LOAD_WORK/nginx-tmp/scgi;
  server {
    listen ${NGINX_ADDRESS:-127.0.0.1}:$port;
    root $root;
    location / { }
  }
}
CONF
  nginx -e "$LOAD_WORK/nginx-error.log" -p "$LOAD_WORK" -c "$LOAD_WORK/nginx.conf" >/dev/null 2>&1 &
  NGINX_PID=$!
  STARTED_PIDS="$STARTED_PIDS $NGINX_PID"
  wait_listening "$port"
  NGINX_PORT=$port
}

# The output of one wrk run against a URL (extra wrk arguments after it).
wrk_output() {
  local url=$1
  shift
  timeout $((LOAD_SECONDS + 30)) wrk -t 2 -c "$LOAD_CONNECTIONS" -d "${LOAD_SECONDS}s" --latency \
    -H "Connection: close" "$@" "$url"
}

# The error lines of a wrk output, on one line.
wrk_errors() { awk '/Non-2xx|Socket errors/' <<<"$1" | tr '\n' ' '; }

# One wrk run against a URL (extra wrk arguments after it); prints "rate avg_latency p99 errors".
run_wrk() {
  local output
  output=$(wrk_output "$@")
  echo "$(awk '/^Requests\/sec:/{print $2}' <<<"$output") $(awk '$1=="Latency"{print $2; exit}' <<<"$output")" \
    "$(awk '$1=="99%"{print $2}' <<<"$output") $(wrk_errors "$output")"
}

# One wrk run against a URL (extra wrk arguments after it); prints "rate p50_ms p99_ms errors", the
# latencies as plain milliseconds.
run_wrk_tail() {
  local output
  output=$(wrk_output "$@")
  echo "$(awk '/^Requests\/sec:/{print $2}' <<<"$output") $(awk '$1=="50%"{print $2}' <<<"$output" | as_ms)" \
    "$(awk '$1=="99%"{print $2}' <<<"$output" | as_ms) $(wrk_errors "$output")"
}

# A wrk duration ("520.00us", "2.48ms", "1.02s", "1.5m") as milliseconds.
as_ms() {
  awk '{v = $1 + 0; u = $1; sub(/^[0-9.]+/, "", u);
        f = (u == "us") ? 0.001 : (u == "ms") ? 1 : (u == "s") ? 1000 : (u == "m") ? 60000 : 1;
        printf "%.3f\n", v * f}'
}

# The median of the numbers given.
median() {
  printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'
}

# Samples a process's resident size and open descriptors about every 100 ms in the background, from
# sample_begin PID until sample_end, which prints "peak_rss_kB peak_descriptors" (at most 5 minutes).
sample_begin() {
  local pid=$1
  rm -f "$LOAD_WORK/sample.stop" "$LOAD_WORK/sample.peak"
  (
    peak_rss=0 peak_fds=0
    for _ in $(seq 1 3000); do
      [ -e "$LOAD_WORK/sample.stop" ] || [ ! -d "/proc/$pid/fd" ] && break
      rss=0
      while read -r key value _; do if [ "$key" = VmRSS: ]; then rss=$value; fi; done 2>/dev/null <"/proc/$pid/status" || break
      fds=("/proc/$pid/fd/"*)
      [ "$rss" -gt "$peak_rss" ] && peak_rss=$rss
      [ "${#fds[@]}" -gt "$peak_fds" ] && peak_fds=${#fds[@]}
      echo "$peak_rss $peak_fds" >"$LOAD_WORK/sample.peak"
      sleep 0.1
    done
  ) &
  SAMPLER_PID=$!
}
sample_end() {
  touch "$LOAD_WORK/sample.stop"
  wait "$SAMPLER_PID" 2>/dev/null || true
  cat "$LOAD_WORK/sample.peak" 2>/dev/null || echo "0 0"
}

# Kilobytes as whole megabytes.
mb() { echo $(( ($1 + 512) / 1024 )); }
