#!/usr/bin/env bash
# Validates the SARIF that `effectpolicy check --format=sarif` writes with the SARIF Multitool
# (npm package @microsoft/sarif-multitool-linux), as code scanning would read it, and fails on any
# error that the validator reports. The multitool is installed with npm into build/sarif-multitool
# once and reused; the command is the default preset's (built here when missing).
#
#   scripts/validate-sarif.sh          relative paths, an absolute path, standard input with
#                                      --stdin-name, and a file of more findings than a rule shows
#   SARIF_MULTITOOL_VERSION=X.Y.Z      another version of the package (default below)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

version=${SARIF_MULTITOOL_VERSION:-5.7.0}
cache=$root/build/sarif-multitool
out=$root/build/sarif-validate
tool=$root/build/default/tools/effectpolicy

if [ ! -x "$tool" ]; then
    cmake --preset default
    cmake --build --preset default --target effectpolicy_tool
fi
multitool=$cache/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
if [ ! -f "$multitool" ]; then
    mkdir -p "$cache"
    npm install --prefix "$cache" --no-audit --no-fund --no-save \
        "@microsoft/sarif-multitool-linux@$version"
fi
# npm may leave the package's install script (a chmod) unrun.
[ -f "$multitool" ] && chmod u+x "$multitool"
[ -x "$multitool" ] || { echo "validate-sarif: no Sarif.Multitool in $cache" >&2; exit 1; }

rm -rf "$out"
mkdir -p "$out"
data=$root/tests/testdata/check

# A log per case; check exits 1 or 2 for findings, which is not the validator's business.
run() {
    local name=$1
    shift
    (cd "$data" && "$tool" check --format=sarif "$@" >"$out/$name.sarif") || true
}
run relative clean.conf duplicate-entry.conf unknown-type.conf missing-brace.conf \
    brace-semicolon.conf byte-order-mark.conf missing.conf
run absolute "$data/nul-byte.conf" "$data/white-black.conf" /nonexistent/effect_policy.conf
run stdin --stdin-name=policies/effect_policy.conf - <"$data/directives.conf"
awk 'BEGIN { print "version 1"; print "corefx_white {";
             for (i = 0; i < 300; i++) print " p" i " com.example.app"; print "}" }' \
    >"$out/many.conf"
run many "$out/many.conf"
# A log that the validator must reject (SARIF1004: an absolute path as a URI), which shows that it
# runs and reports errors; it is checked apart below.
sed 's|"file:///nonexistent/|"/nonexistent/|' "$out/absolute.sarif" >"$out/rejected.sarif.in"

# The number of errors in the validator's log of `log`, their lines in `log`.errors.
errors_of() {
    local log=$1
    local report=${log%.sarif}.validation.sarif
    "$multitool" validate "$log" --output "$report" --log ForceOverwrite >"${log%.sarif}.log" 2>&1 || true
    node -e '
        const log = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
        let n = 0;
        for (const run of log.runs || []) {
            for (const r of run.results || []) {
                if ((r.level || "warning") === "error") {
                    n++;
                    console.error(`${r.ruleId}: ${r.message && (r.message.text || r.message.id)}`);
                }
            }
            for (const inv of run.invocations || []) {
                for (const note of inv.toolExecutionNotifications || []) {
                    if (note.level === "error") {
                        n++;
                        console.error(`execution: ${note.message && note.message.text}`);
                    }
                }
            }
        }
        console.log(n);' "$report" 2>"${log%.sarif}.errors" || echo unreadable
}

# The multitool is a .NET program; without libicu it runs with the invariant culture.
export DOTNET_SYSTEM_GLOBALIZATION_INVARIANT=${DOTNET_SYSTEM_GLOBALIZATION_INVARIANT:-1}
status=0
for log in "$out"/*.sarif; do
    errors=$(errors_of "$log")
    if [ "$errors" = "0" ]; then
        echo "ok: $(basename "$log")"
    else
        echo "FAILED: $(basename "$log"): $errors error(s)" >&2
        cat "${log%.sarif}.errors" "${log%.sarif}.log" >&2
        status=1
    fi
done
mv "$out/rejected.sarif.in" "$out/rejected.sarif"
errors=$(errors_of "$out/rejected.sarif")
if [ "$errors" = "0" ] || [ "$errors" = "unreadable" ]; then
    echo "FAILED: the validator did not reject rejected.sarif ($errors)" >&2
    cat "$out/rejected.log" >&2
    status=1
else
    echo "ok: rejected.sarif is rejected: $(head -n 1 "$out/rejected.errors")"
fi
exit $status
