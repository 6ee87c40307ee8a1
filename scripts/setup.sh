#!/usr/bin/env bash
# Installs every Debian package the build and the tests need. Quiet and quick
# when everything is already there.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config make
  libgtest-dev libgmock-dev libbenchmark-dev
  libboost-dev zlib1g-dev
  libcairo2-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core libjpeg62-turbo-dev libpng-dev
  libxml2-dev libxml2-utils xsltproc planner-data
  firebird-dev firebird3.0-server firebird3.0-utils
  python3 python3-olefile libgsf-bin libgsf-1-dev libolecf-utils poppler-utils libjpeg-turbo-progs
  libxlsxwriter-dev libminizip-dev xlsx2csv python3-openpyxl python3-pil
  clang libclang-rt-14-dev lld
)
# One query for every package: those not listed as installed are missing.
installed=$(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null |
            awk '/ install ok installed$/ { print $1 }' || true)
declare -A have=()
for p in $installed; do have[$p]=1; done
missing=()
for p in "${packages[@]}"; do
  [ -n "${have[$p]:-}" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
