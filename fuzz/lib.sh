# Shared by fuzz/run and fuzz/smoke; sourced with the repository root as working directory.
# A target "fuzz_NAME" has its seed corpus in fuzz/corpus/NAME/ and may have a dictionary
# fuzz/NAME.dict. Crashes, leaks and time-outs are written to fuzz/artifacts/.

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_init_order=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

# Configures and builds build-fuzz/ with clang; the lock keeps parallel builds on this
# machine from competing for its cores. A debug build keeps Q_ASSERT and the bounds checks of
# Qt's inline containers; -O1 keeps it fast enough to fuzz.
build_fuzzers() {
  if [[ ! -f build-fuzz/CMakeCache.txt ]]; then
    CXX=clang++ flock /tmp/formbridge-build.lock \
      cmake -S . -B build-fuzz -DFORMBRIDGE_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
      -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" >/dev/null
  fi
  flock /tmp/formbridge-build.lock cmake --build build-fuzz --parallel 2 >/dev/null
}

# Options common to replaying and fuzzing NAME.
fuzzer_options() {
  local name=$1
  mkdir -p fuzz/artifacts
  options=(-timeout=5 -rss_limit_mb=2048 -artifact_prefix="fuzz/artifacts/fuzz_${name}-")
  if [[ -f fuzz/${name}.dict ]]; then
    options+=(-dict="fuzz/${name}.dict")
  fi
}

# Runs every seed of NAME once.
replay_corpus() {
  local name=$1
  fuzzer_options "$name"
  "build-fuzz/fuzz/fuzz_${name}" "${options[@]}" fuzz/corpus/"${name}"/*
}

# Fuzzes NAME for SECONDS on a scratch copy of its corpus, so that the committed corpus only
# changes by hand.
fuzz_for() {
  local name=$1 seconds=$2 work
  fuzzer_options "$name"
  work=$(mktemp -d)
  cp -r fuzz/corpus/"${name}"/. "$work"
  local status=0
  "build-fuzz/fuzz/fuzz_${name}" "${options[@]}" -max_total_time="$seconds" \
    -print_final_stats=1 "$work" || status=$?
  rm -rf "$work"
  return "$status"
}
