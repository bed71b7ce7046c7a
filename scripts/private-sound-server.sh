# Sourced by the measuring scripts: a private PulseAudio server with a null
# sink in folder $1, so music really plays without touching the user's sound.
# Sets server_pid (empty without PulseAudio) and exports PULSE_SERVER; the
# caller kills server_pid when it is done.
start_private_sound_server() {
  local pulse_dir=$1
  server_pid=""
  command -v pulseaudio >/dev/null || return 0
  mkdir -p "$pulse_dir"
  XDG_RUNTIME_DIR=$pulse_dir PULSE_RUNTIME_PATH=$pulse_dir PULSE_STATE_PATH=$pulse_dir HOME=$pulse_dir \
    pulseaudio --daemonize=no -n --exit-idle-time=-1 --use-pid-file=no --realtime=no --high-priority=no \
    --log-target=stderr --log-level=0 \
    --load="module-native-protocol-unix auth-anonymous=1 socket=$pulse_dir/native" \
    --load="module-null-sink sink_name=nullsink" --load=module-always-sink 2>/dev/null &
  server_pid=$!
  export PULSE_SERVER=unix:$pulse_dir/native
}
