# Quorvel: `make run` sets up a fresh Debian 12 machine, builds and starts the program;
# `make test` sets up, builds and runs the whole test suite.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= 2

.PHONY: all setup configure build run test bench clean db

all: build

setup:
	@tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

db: build
	@test -f $(BUILD)/Data/Datos25.fdb || $(BUILD)/quorvel-cli createdb --demo $(BUILD)/Data/Datos25.fdb

run: db
	@cd $(BUILD) && if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting Quorvel under xvfb-run (a virtual screen)."; \
	  xvfb-run -a -s "-screen 0 1600x1000x24" ./quorvel; \
	else ./quorvel; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j 1

bench: build
	@tools/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
