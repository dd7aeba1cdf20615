# make run  — install what is missing, build, start the service
# make test — install what is missing, build, run every test
BUILD ?= build
# Compile jobs: one per core as far as the available memory goes (scripts/build-jobs.sh); JOBS=N sets it.
ifeq ($(origin JOBS),undefined)
JOBS := $(shell scripts/build-jobs.sh)
endif
CTEST_JOBS ?= $(JOBS)

.PHONY: run test build service deps configure bench package clean

deps:
	@scripts/ensure-deps.sh

# -O1: the template-heavy record code builds far faster, and runs fast enough.
configure: deps
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O1 -DNDEBUG" >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# Only the executable and what it loads at run time: its native libraries (the grammars among
# them) and build information are its dependencies, and the models and default settings are
# laid out when the build is configured. The tests and benchmarks are left for `make test`.
service: configure
	@cmake --build $(BUILD) -j $(JOBS) --target kalvex-os

# The repository's development configuration: no outside host, outside services off.
RUN_ENV ?= config/development.env

run: service
	@$(BUILD)/app/kalvex-os --env-file $(RUN_ENV) $(ARGS)

test: build
	@cd $(BUILD) && ctest -j $(CTEST_JOBS) --output-on-failure

# A Debian package of the install tree (bin, lib/kalvex-os, share/kalvex-os), in $(BUILD).
package: build
	@cd $(BUILD) && cpack --config CPackConfig.cmake

# Every row is printed even when the health bench fails its bound (the leading '-').
bench: build
	@for b in $$(find $(BUILD)/bench -name "bench_*" -type f -executable); do $$b; done
	-@bench/server/wrk_health.sh $(BUILD)
	@bench/service/outside_client.sh $(BUILD)
	@bench/service/body_arrival.sh $(BUILD)
	@bench/service/scale_client.sh $(BUILD)
	@bench/service/route_loop_waits.sh $(BUILD)
	@bench/service/collection_reads.sh $(BUILD)
	@bench/service/stream_loop_waits.sh $(BUILD)
	@bench/service/stream_pong_wait.sh $(BUILD)
	@bench/service/stream_slow_reader.sh $(BUILD)
	@bench/service/stop_during_reads.sh $(BUILD)
	@bench/build/fresh_clone.sh

clean:
	@rm -rf $(BUILD)
