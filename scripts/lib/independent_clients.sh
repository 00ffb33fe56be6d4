# The independent protocol clients checked against the simulator: npm packages at fixed
# versions, kept in a cache folder outside the repository. Source this file.

independent_client_packages=(node-zklib@1.3.0 zklib-js@1.3.5 zkteco-js@1.7.2)

# independent_clients_folder: where they are installed ($ZORVIK_NPM_CLIENTS overrides).
independent_clients_folder() {
  echo "${ZORVIK_NPM_CLIENTS:-${XDG_CACHE_HOME:-$HOME/.cache}/zorvik/npm-clients}"
}

# independent_clients_installed FOLDER: every package is there at its version.
independent_clients_installed() {
  local folder=$1 package name version
  for package in "${independent_client_packages[@]}"; do
    name=${package%@*}
    version=${package##*@}
    [ -f "$folder/node_modules/$name/package.json" ] || return 1
    grep -q "\"version\": *\"$version\"" "$folder/node_modules/$name/package.json" || return 1
  done
}
