# Benchmarks: programs that print timings, built only with -DFORMBRIDGE_BENCH=ON.
# bench/run builds the target "benchmarks" in build-bench/ (Release) and runs them all.
add_custom_target(benchmarks)

function(formbridge_add_bench name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE formbridge-core ZLIB::ZLIB)
  add_dependencies(benchmarks ${name})
endfunction()

formbridge_add_bench(bench_package bench/bench_package.cpp)
formbridge_add_bench(bench_lrmx bench/bench_lrmx.cpp)
formbridge_add_bench(bench_excel bench/bench_excel.cpp)
formbridge_add_bench(bench_wordreader bench/bench_wordreader.cpp tests/word/formbuilder.cpp)
formbridge_add_bench(bench_wordgenerator bench/bench_wordgenerator.cpp)
formbridge_add_bench(bench_batch bench/bench_batch.cpp)
formbridge_add_bench(bench_window bench/bench_window.cpp)
target_link_libraries(bench_window PRIVATE formbridge-ui)
formbridge_add_bench(bench_preview bench/bench_preview.cpp)
target_link_libraries(bench_preview PRIVATE formbridge-ui)
formbridge_add_bench(bench_docbatch bench/bench_docbatch.cpp)
formbridge_add_bench(bench_jobflow bench/bench_jobflow.cpp tests/app/jobfixtures.h)
target_link_libraries(bench_jobflow PRIVATE formbridge-ui)
