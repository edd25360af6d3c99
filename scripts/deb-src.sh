#!/usr/bin/env bash
# The deb-src entries that the Windows cross build needs ("apt-get source" of
# jsoncpp, Lua and GoogleTest), derived from the machine's own apt sources:
# every "deb" entry of the release's suites (CODENAME and CODENAME-*) that has
# no "deb-src" twin gets one, with the same address, suites, components and
# key. So it works behind whatever mirror the machine uses and names none.
# Reads APT_FOLDER/sources.list (one-line entries), sources.list.d/*.list and
# sources.list.d/*.sources (deb822); other names are ignored, as apt does, and
# so is the file this script writes (its content follows from the others).
# Usage: scripts/deb-src.sh [--write] [APT_FOLDER [CODENAME]]
#   APT_FOLDER  default /etc/apt
#   CODENAME    default VERSION_CODENAME of /etc/os-release; empty: every suite
#   --write     make APT_FOLDER/sources.list.d/ruraze-deb-src.sources hold the
#               entries (removed when none are missing); says "wrote FILE" or
#               "removed FILE" when it changed something, nothing otherwise
# Without --write it prints the entries. Exit 1 when no "deb" entry of the
# release is found (nothing to derive from), 2 on bad usage.
set -euo pipefail
write=0
if [ "${1:-}" = --write ]; then
  write=1
  shift
fi
if [ $# -gt 2 ]; then
  echo "deb-src: usage: deb-src.sh [--write] [APT_FOLDER [CODENAME]]" >&2
  exit 2
fi
apt_folder="${1:-/etc/apt}"
if [ $# -ge 2 ]; then
  codename="$2"
else
  # shellcheck disable=SC1091 # the machine's own file, read at run time
  codename="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" || codename=""
fi
own="$apt_folder/sources.list.d/ruraze-deb-src.sources"

inputs=()
[ -f "$apt_folder/sources.list" ] && inputs+=("$apt_folder/sources.list")
for f in "$apt_folder"/sources.list.d/*.list "$apt_folder"/sources.list.d/*.sources; do
  if [ -f "$f" ] && [ "$f" != "$own" ]; then inputs+=("$f"); fi
done
if [ ${#inputs[@]} -eq 0 ]; then
  echo "deb-src: no apt sources in $apt_folder" >&2
  exit 1
fi

# Prints the missing entries as deb822 stanzas; exit 1 when no "deb" entry of
# the release was read.
derive() {
  awk -v codename="$codename" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function release_suite(s) {
      return codename == "" || s == codename || index(s, codename "-") == 1
    }
    # One (kind, address, suite) of an entry; a deb entry remembers what its
    # twin needs, in the order the entries were read.
    function add(kind, uri, suite, components, signedby, trusted,    key) {
      if (uri ~ /^cdrom:/) return
      sub(/\/+$/, "", uri)
      key = uri SUBSEP suite
      if (kind == "deb-src") { covered[key] = 1; return }
      if (kind != "deb" || !release_suite(suite) || (key in seen)) return
      seen[key] = 1
      n++
      uris[n] = uri; suites[n] = suite; comps[n] = components
      keys[n] = signedby; trust[n] = trusted
    }
    function flush(    ntypes, types, nuris, us, nsuites, ss, t, u, s) {
      if (tolower(field["enabled"]) != "no") {
        ntypes = split(field["types"], types, /[ \t\n]+/)
        nuris = split(field["uris"], us, /[ \t\n]+/)
        nsuites = split(field["suites"], ss, /[ \t\n]+/)
        for (t = 1; t <= ntypes; t++)
          for (u = 1; u <= nuris; u++)
            for (s = 1; s <= nsuites; s++)
              add(types[t], us[u], ss[s], trim(field["components"]),
                  field["signed-by"], tolower(field["trusted"]))
      }
      split("", field)
      name = ""
    }
    FNR == 1 { flush() }
    FILENAME ~ /\.sources$/ {
      if ($0 ~ /^#/) next
      if ($0 ~ /^[ \t]*$/) { flush(); next }
      if ($0 ~ /^[ \t]/ && name != "") { field[name] = field[name] "\n" $0; next }
      colon = index($0, ":")
      if (colon == 0) next
      name = tolower(substr($0, 1, colon - 1))
      field[name] = trim(substr($0, colon + 1))
      next
    }
    {
      line = $0
      sub(/#.*/, "", line)
      signedby = ""; trusted = ""
      # Options in brackets: "deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] URI ..."
      line = trim(line)
      if (match(line, /^[^ \t]+[ \t]+\[[^]]*\]/)) {
        open = index(line, "[")
        nopts = split(substr(line, open + 1, RSTART + RLENGTH - open - 2), opts, /[ \t]+/)
        for (o = 1; o <= nopts; o++) {
          if (opts[o] ~ /^signed-by=/) signedby = substr(opts[o], 11)
          if (opts[o] ~ /^trusted=/) trusted = tolower(substr(opts[o], 9))
        }
        line = substr(line, 1, open - 1) " " substr(line, RSTART + RLENGTH)
      }
      nwords = split(trim(line), words, /[ \t]+/)
      if (nwords < 3) next
      components = ""
      for (w = 4; w <= nwords; w++) components = components (w > 4 ? " " : "") words[w]
      add(words[1], words[2], words[3], components, signedby, trusted)
    }
    END {
      flush()
      if (n == 0) {
        printf "deb-src: no \"deb\" entry of %s in the apt sources\n",
               codename == "" ? "any suite" : "\"" codename "\"" > "/dev/stderr"
        exit 1
      }
      # Entries that share address, components and key share a stanza.
      for (i = 1; i <= n; i++) {
        if ((uris[i] SUBSEP suites[i]) in covered) continue
        group = uris[i] SUBSEP comps[i] SUBSEP keys[i] SUBSEP trust[i]
        if (!(group in stanza)) { stanza[group] = ++stanzas; first[stanzas] = i; list[stanzas] = "" }
        g = stanza[group]
        list[g] = list[g] (list[g] == "" ? "" : " ") suites[i]
      }
      for (g = 1; g <= stanzas; g++) {
        i = first[g]
        if (g > 1) print ""
        print "Types: deb-src"
        print "URIs: " uris[i]
        print "Suites: " list[g]
        if (comps[i] != "") print "Components: " comps[i]
        if (keys[i] != "") print "Signed-By:" (keys[i] ~ /^\n/ ? "" : " ") keys[i]
        if (trust[i] != "") print "Trusted: " trust[i]
      }
    }
  ' "${inputs[@]}"
}

entries="$(derive)"
if [ $write -eq 0 ]; then
  if [ -n "$entries" ]; then printf '%s\n' "$entries"; fi
  exit 0
fi
if [ -z "$entries" ]; then
  if [ -e "$own" ]; then
    rm -f "$own"
    echo "removed $own"
  fi
  exit 0
fi
content="# Written by scripts/setup.sh win32 of RUrazeBusiness (scripts/deb-src.sh):
# the source packages of this machine's own Debian entries.
$entries"
if [ ! -f "$own" ] || [ "$(cat "$own")" != "$content" ]; then
  mkdir -p "$(dirname "$own")"
  printf '%s\n' "$content" >"$own.new"
  chmod 644 "$own.new"
  mv "$own.new" "$own"
  echo "wrote $own"
fi
