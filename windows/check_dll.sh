#!/usr/bin/env bash
# Inspects the built qvd_kx2207a.gau with objdump: a 32-bit DLL whose export directory names it
# qvd_kx2207a.gau and exports exactly ImportTable at ordinal 1 and Linkage at ordinal 2, both in
# data sections; which imports only functions that Windows 98 SE's own DLLs export
# (windows/system_imports.txt, each with where that fact comes from); and whose code, the run-time
# library's included, holds no MMX, SSE or SSE2 instruction, so that it runs on every processor
# from the Pentium Pro and Pentium II on. Run by ./ehsi test and ./ehsi build.
# usage: windows/check_dll.sh PATH/TO/qvd_kx2207a.gau
set -euo pipefail

gau="${1:?usage: check_dll.sh PATH/TO/qvd_kx2207a.gau}"
objdump="${OBJDUMP:-i686-w64-mingw32-objdump}"
allowed_list="$(dirname "$0")/system_imports.txt"

problems=()
fail() { problems+=("$*"); }

private="$("$objdump" -p "$gau")"
sections="$("$objdump" -h "$gau")"

grep -q 'file format pei-i386' <<<"$private" || fail "not a 32-bit PE image"
grep -qE '^[[:space:]]+DLL$' <<<"$private" || fail "not marked as a DLL"

# The export directory: its name, base and counts, then the ordinal of each name and the address
# of each ordinal.
module_name="$(awk '$1 == "Name" && NF == 3 { print $3; exit }' <<<"$private")"
[ "$module_name" = "qvd_kx2207a.gau" ] || fail "export directory names the module '$module_name'"
base="$(awk '/^Ordinal Base/ { print $3; exit }' <<<"$private")"
[ "$base" = "1" ] || fail "ordinal base is '$base', not 1"
address_count="$(awk '/Export Address Table[[:space:]]+[0-9a-f]+$/ { print $4; exit }' <<<"$private")"
name_count="$(awk '/\[Name Pointer\/Ordinal\] Table[[:space:]]+[0-9a-f]+$/ { print $4; exit }' <<<"$private")"
[ "$((16#${address_count:-0}))" -eq 2 ] || fail "$((16#${address_count:-0})) exported addresses, not 2"
[ "$((16#${name_count:-0}))" -eq 2 ] || fail "$((16#${name_count:-0})) exported names, not 2"

# "[   0] ImportTable": the number is the ordinal less the base.
names="$(awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
              on && /^[[:space:]]*\[/ { gsub(/[][]/, " "); print $1 + '"${base:-1}"', $2; next }
              on { exit }' <<<"$private")"
expected_names=$'1 ImportTable\n2 Linkage'
[ "$names" = "$expected_names" ] || fail "exports are [$(tr '\n' ';' <<<"$names")], not [1 ImportTable;2 Linkage]"

# "[   0] +base[   1] bbe0 Export RVA": every ordinal an export, not a forwarder, in a data
# section that holds no code. objdump -h gives each section's name, size and address on one line
# and its flags on the next.
image_base="$(awk '$1 == "ImageBase" { print $2; exit }' <<<"$private")"
section_rows="$(awk '/^ *[0-9]+ / { row = $2 " " $3 " " $4; next }
                     row != "" { print row, ($0 ~ /CODE/ ? "code" : "data"); row = "" }' <<<"$sections")"
section_of() {
    local address="$1" name size vma kind
    while read -r name size vma kind; do
        if [ "$address" -ge $((16#$vma)) ] && [ "$address" -lt $((16#$vma + 16#$size)) ]; then
            echo "$name $kind"
            return
        fi
    done <<<"$section_rows"
}
while read -r ordinal rva kind; do
    [ "$kind" = "Export" ] || fail "ordinal $ordinal is a $kind"
    section="$(section_of $((16#$image_base + 16#$rva)))"
    case "$section" in
        *" data") ;;
        "") fail "ordinal $ordinal (rva $rva) lies in no section" ;;
        *) fail "ordinal $ordinal (rva $rva) lies in code section ${section% *}" ;;
    esac
done < <(awk '/^Export Address Table -- Ordinal Base/ { on = 1; next }
              on && /\+base\[/ { gsub(/[][]/, " "); print $3, $4, $5; next }
              on && NF == 0 { exit }' <<<"$private")

# Imports: only functions the oldest Windows the simulator runs on exports; never the cross
# compiler's run-time DLLs. objdump lists each DLL's functions under its "DLL Name:" line.
imports="$(awk '/DLL Name:/ { print $3 }' <<<"$private")"
[ -n "$imports" ] || fail "no import table found"
for dll in $imports; do
    case "${dll,,}" in
        libgcc* | libstdc++* | libwinpthread*) fail "imports the compiler's run-time DLL $dll" ;;
    esac
done
allowed="$(awk '!/^#/ && NF >= 2 { print tolower($1) " " $2 }' "$allowed_list")"
functions="$(awk '/DLL Name:/ { dll = tolower($3); next }
                  dll != "" && /^[[:space:]]+[0-9a-f]+[[:space:]]+[0-9]+[[:space:]]+[^[:space:]]+$/ { print dll, $3; next }
                  NF == 0 { dll = "" }' <<<"$private")"
function_count=0
while read -r dll function; do
    [ -n "$dll" ] || continue
    function_count=$((function_count + 1))
    grep -qxF "$dll $function" <<<"$allowed" ||
        fail "imports $dll!$function, which is not in Windows 98 SE's list ($allowed_list)"
done <<<"$functions"
[ "$function_count" -gt 0 ] || fail "no imported function found"

# Instructions: every instruction that names an MMX or SSE register, or is one of the extensions'
# own, classed by the extension that brought it. The Pentium II has MMX but not SSE, the Pentium
# Pro neither; the Pentium III and Athlon XP SSE but not SSE2.
instructions="$("$objdump" -d --no-show-raw-insn "$gau" | awk '
    BEGIN { FS = "\t" }
    NF < 2 { next }
    {
        split($2, words, " ")
        op = words[1]
        kind = ""
        if ($2 ~ /%mm[0-7]/ || op == "emms") kind = "MMX"
        else if (op ~ /^(ldmxcsr|stmxcsr|sfence|prefetch)/ || ($2 ~ /%xmm/ && op ~ /(ps|ss|si2ss)$/)) kind = "SSE"
        else if (op ~ /^(lfence|mfence|clflush|movnti|maskmovdqu)$/ || $2 ~ /%[xy]mm/) kind = "SSE2"
        if (kind != "") { count[kind]++; if (!(kind in first)) first[kind] = $1 " " $2 }
    }
    END { for (kind in count) printf "%s %d at %s\n", kind, count[kind], first[kind] }')"
while read -r kind count where; do
    [ -n "$kind" ] || continue
    fail "$count $kind instructions (the first: $where), which not every processor has"
done <<<"$instructions"

if [ ${#problems[@]} -gt 0 ]; then
    printf 'check_dll: FAIL %s\n' "$gau" >&2
    printf 'check_dll:   %s\n' "${problems[@]}" >&2
    exit 1
fi
printf 'check_dll: %s exports ImportTable @1 and Linkage @2 (data); imports %d functions of %s, all\n' \
    "$module_name" "$function_count" "$(tr '\n' ' ' <<<"$imports" | sed 's/ $//')"
printf 'check_dll:   in Windows 98 SE; no MMX, SSE or SSE2 instruction\n'
