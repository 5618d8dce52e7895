#!/usr/bin/env bash
# Makes the updater's fixtures in the folder $1: a test certificate authority and a loopback
# server certificate, a signing key pair made with Debian's minisign, and one folder per case
# with its manifest (api/gas/updates/latest.json) and package. Prints the Base64 public key
# setting on its last line.
set -euo pipefail
out=$1
rm -rf "$out"
mkdir -p "$out"
cd "$out"

# The certificate authority and the server's certificate for 127.0.0.1.
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Calvetrum test CA" \
  -keyout ca.key -out ca.pem >/dev/null 2>&1
openssl req -newkey rsa:2048 -nodes -subj "/CN=127.0.0.1" -keyout server.key -out server.csr >/dev/null 2>&1
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' >server.ext
openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 \
  -extfile server.ext -out server.pem >/dev/null 2>&1

minisign -G -W -p sign.pub -s sign.key >/dev/null 2>&1
minisign -G -W -p other.pub -s other.key >/dev/null 2>&1
head -c 700000 /dev/urandom >package.bin

# case VERSION PACKAGE_FILE SIGNATURE_FILE [PLATFORM] [URL_PREFIX]
make_case() {
  local name=$1 version=$2 package=$3 signature=$4 platform=${5:-linux-x86_64} prefix=${6:-}
  mkdir -p "$name/api/gas/updates"
  cp "$package" "$name/calvetrum-gas_${version}.bin"
  python3 - "$name" "$version" "$signature" "$platform" "$prefix" <<'PY'
import json, sys
name, version, signature, platform, prefix = sys.argv[1:6]
manifest = {
    "version": version,
    "notes": "Проверочный выпуск " + version,
    "pub_date": "2027-01-10T12:00:00Z",
    "platforms": {platform: {
        "url": "@BASE@" + prefix + "/" + name + "/calvetrum-gas_" + version + ".bin",
        "signature": open(signature).read()}},
}
with open(name + "/api/gas/updates/latest.json", "w") as f:
    json.dump(manifest, f, ensure_ascii=False)
PY
}

sign() {  # sign KEY FILE OUT COMMENT
  minisign -S -s "$1" -m "$2" -x "$3" -t "$4" >/dev/null
}

sign sign.key package.bin good.minisig "version:0.1.2 file:calvetrum-gas_0.1.2.bin"
make_case good 0.1.2 package.bin good.minisig

cp package.bin tampered.bin
python3 -c "import sys; f=open(sys.argv[1], 'r+b'); f.seek(4096); b=f.read(1)[0]; f.seek(4096); f.write(bytes([b ^ 0xFF]))" tampered.bin
make_case tampered 0.1.2 tampered.bin good.minisig

sign other.key package.bin other.minisig "version:0.1.2"
make_case badsig 0.1.2 package.bin other.minisig

sign sign.key package.bin old.minisig "version:0.1.0"
make_case older 0.1.0 package.bin old.minisig
make_case same 0.1.1 package.bin good.minisig
# An old signed package offered under a newer number.
make_case downgrade 0.1.2 package.bin old.minisig

make_case broken 0.1.2 package.bin good.minisig linux-x86_64 /cut
make_case noplatform 0.1.2 package.bin good.minisig windows-x86_64

base64 -w0 sign.pub
echo
