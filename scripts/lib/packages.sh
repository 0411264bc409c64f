# Installs the Debian packages the build needs when they are missing.
# Sourced by scripts/test and scripts/demo.

qoral_packages=(
    cmake ninja-build g++ pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev
    libopencv-dev
    python3
    # The killed-copies test stops a split at exact system calls with it; the benches trace with it.
    strace
    # What scripts/check_format lays the sources out with, as .ci/run checks them.
    clang-format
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

    # apt-get needs root: a plain user gets them through sudo, or is told how to get them once.
    local needs_root="installing them needs root: run this script once as root (or as a user sudo lets install), or on a machine that has them (apt-get install ${missing[*]}); after that any user may run it"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1; then
            sudo=(sudo)
        else
            echo "error: missing packages: ${missing[*]}" >&2
            echo "error: $needs_root" >&2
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
        [ ${#sudo[@]} -eq 0 ] || echo "error: $needs_root" >&2
        return 1
    fi
}

# Builds the locales the code page tests run under, where the machine lacks them: into the
# system's locale archive when we may write it, otherwise into build/locales, named in LOCPATH.
qoral_ensure_locales() {
    local wanted=("zh_CN.GBK zh_CN GBK" "en_US.ISO-8859-1 en_US ISO-8859-1" "C.UTF-8 C UTF-8")
    local row name source charmap
    local have
    have="$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-')"
    local sudo=()
    if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
        sudo=(sudo -n)
    fi
    for row in "${wanted[@]}"; do
        read -r name source charmap <<<"$row"
        if grep -qx "$(echo "$name" | tr 'A-Z' 'a-z' | tr -d '-')" <<<"$have"; then
            continue
        fi
        if [ "$(id -u)" -eq 0 ] || [ ${#sudo[@]} -gt 0 ]; then
            "${sudo[@]}" localedef -i "$source" -f "$charmap" "$name" >/dev/null 2>&1 && continue
        fi
        mkdir -p build/locales
        # One built here before is kept: .ci/run builds them once, before its two parts start
        # side by side, and neither then rewrites a locale the other's tests are reading.
        if [ -d "build/locales/$name" ] || localedef -i "$source" -f "$charmap" "build/locales/$name" >/dev/null 2>&1; then
            # A LOCPATH hides the archive: the system's own folder stays on it.
            case ":${LOCPATH:-}:" in
                *":$PWD/build/locales:"*) ;;
                *) export LOCPATH="$PWD/build/locales:${LOCPATH:-/usr/lib/locale}" ;;
            esac
        else
            echo "warning: could not build the locale $name; the tests that need it are skipped" >&2
        fi
    done
}
