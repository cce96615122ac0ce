#!/bin/sh
# A room across a poor network between two test hosts that this test makes
# itself in network namespaces: the guest's packets cross vde_switch and
# wirefilter (50 ms +- 10 ms each way: a round trip of 100 ms +- 20 ms, as
# this kernel has no netem) and lose 2% each way to nftables. The whole
# game of the two runners completes with the same traces. Bounded: every run
# has its timeout, and the hosts and switches go at the end, passed or not.
# Usage: faults_test.sh RUNNER SERVER BUILD_DIR     (exit 77: skipped)
set -u
runner=$1 server=$2 build=$3
for tool in ip nft vde_switch vde_plug wirefilter dpipe; do
    command -v "$tool" >/dev/null 2>&1 || { echo "skipped: no $tool"; exit 77; }
done
[ "$(id -u)" -eq 0 ] || { echo "skipped: network namespaces need root"; exit 77; }

tag=pm$$
work=$(mktemp -d "${TMPDIR:-/tmp}/potemaru-faults-XXXXXX")
cleanup() {
    for pid in $(cat "$work"/*.pid 2>/dev/null); do kill "$pid" 2>/dev/null; done
    ip netns del "$tag-s" 2>/dev/null
    ip netns del "$tag-c" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}

ip netns add "$tag-s" && ip netns add "$tag-c" || { echo "skipped: cannot make network namespaces"; exit 77; }
ip netns exec "$tag-s" vde_switch -s "$work/s.sw" -t tap0 -d -p "$work/s.pid" || fail "vde_switch"
ip netns exec "$tag-c" vde_switch -s "$work/c.sw" -t tap0 -d -p "$work/c.pid" || fail "vde_switch"
dpipe vde_plug "$work/s.sw" = wirefilter -d 50+10 = vde_plug "$work/c.sw" >"$work/wire.log" 2>&1 &
echo $! >"$work/wire.pid"
for side in s c; do
    n=1
    [ $side = c ] && n=2
    ip -n "$tag-$side" addr add "10.203.0.$n/24" dev tap0 && ip -n "$tag-$side" link set tap0 up &&
        ip -n "$tag-$side" link set lo up || fail "addresses"
done
ip netns exec "$tag-c" nft 'add table inet loss
add chain inet loss in { type filter hook input priority 0; }
add chain inet loss out { type filter hook output priority 0; }
add rule inet loss in iifname "tap0" numgen random mod 100 < 2 drop
add rule inet loss out oifname "tap0" numgen random mod 100 < 2 drop' || fail "nftables"

ip netns exec "$tag-s" timeout 300 "$server" --listen 10.203.0.1 --port 8765 >"$work/server.log" 2>&1 &
echo $! >"$work/server.pid"
for who in host guest; do
    mkdir -p "$work/$who"
    ln -s "$build/media.pack" "$work/$who/media.pack"
    ln -s "$build/locale" "$work/$who/locale"
done
printf '60 press RETURN\n80 press RETURN\n100 press RETURN\n130 press RETURN\n150 press RIGHT\n170 press RETURN\n200 press RETURN\n' >"$work/host/s.txt"
printf '260 press RETURN\n280 press RETURN\n300 press RETURN\n330 press RETURN\n350 press DOWN\n370 press RETURN\n' >"$work/guest/s.txt"
sleep 0.5
(cd "$work/host" && ip netns exec "$tag-s" timeout 300 "$runner" --window --seed 5 --frames 700 \
    --server ws://10.203.0.1:8765 --host PP --code-file code --trace trace s.txt >out.txt 2>&1; echo $? >status) &
host=$!
i=0
while [ ! -f "$work/host/code" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i + 1)); done
[ -f "$work/host/code" ] || fail "no room: $(cat "$work/host/out.txt")"
(cd "$work/guest" && ip netns exec "$tag-c" timeout 300 "$runner" --window --frames 700 \
    --server ws://10.203.0.1:8765 --join "$(cat "$work/host/code")" --trace trace s.txt >out.txt 2>&1; echo $? >status)
wait "$host"
[ "$(cat "$work/host/status")" = 0 ] || fail "host: $(cat "$work/host/status") $(cat "$work/host/out.txt")"
[ "$(cat "$work/guest/status")" = 0 ] || fail "guest: $(cat "$work/guest/status") $(cat "$work/guest/out.txt")"
[ "$(wc -l <"$work/host/trace")" -eq 700 ] || fail "the host's trace has $(wc -l <"$work/host/trace") lines"
cmp -s "$work/host/trace" "$work/guest/trace" || fail "the traces differ"
grep -q '"player":2,"draws":[0-9]*,"mult":[0-9]*,"flip":[23]' "$work/host/trace" || fail "the guest's turn never came"
echo "the whole game across 100 ms +- 20 ms and 2% loss gave the same traces"
