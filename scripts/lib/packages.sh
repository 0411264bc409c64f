# Installs the Debian packages the build needs when they are missing.
# Sourced by scripts/test and scripts/demo.

qoral_packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libopencv-dev
    python3
    # The locale sources and character maps the text tests build a GBK locale from.
    locales
    # What the JSON benchmark measures the documents against; used by nothing else.
    rapidjson-dev nlohmann-json3-dev
)

qoral_ensure_packages() {
    local missing=()
    local pkg
    for pkg in "${qoral_packages[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: missing packages: ${missing[*]}" >&2
            echo "error: run as root or install them with: apt-get install ${missing[*]}" >&2
            return 1
        fi
    fi
    if ! command -v apt-get >/dev/null 2>&1; then
        echo "error: missing packages: ${missing[*]} (this script installs them with apt-get on Debian)" >&2
        return 1
    fi
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if ! "${sudo[@]}" apt-get update -qq ||
       ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        echo "error: could not install: ${missing[*]}" >&2
        return 1
    fi
}
