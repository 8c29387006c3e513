# Quorvel: `make run` sets up a fresh Debian 12 machine, builds the program and starts it;
# `make test` sets up, builds everything and runs the whole test suite.
BUILD ?= build
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo
JOBS ?= 2

.PHONY: all setup configure build program run test bench clean db

all: build

setup:
	@tools/setup.sh

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: setup $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only what running needs: the program, quorvel-cli and the run-time files (the tests and
# benchmarks are built by `make build` and `make test`).
program: configure
	cmake --build $(BUILD) -j $(JOBS) --target quorvel quorvel-cli runtime_files

# The demo company, made only where there is no database file at all. A file that is there is
# never deleted or replaced, even one the program cannot open: the program says what is wrong.
db: program
	@if [ -e $(BUILD)/Data/Datos25.fdb ] || [ -L $(BUILD)/Data/Datos25.fdb ]; then \
	  echo "Using the existing company database $(BUILD)/Data/Datos25.fdb"; \
	else $(BUILD)/quorvel-cli createdb --demo $(BUILD)/Data/Datos25.fdb; fi

run: db
	@cd $(BUILD) && if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found: starting Quorvel under xvfb-run (a virtual screen)."; \
	  xvfb-run -a -s "-screen 0 1600x1000x24" ./quorvel; \
	else ./quorvel; fi

test: build
	cd $(BUILD) && ctest --output-on-failure -j 1

bench: build
	@tools/run-bench.sh $(BUILD)

# Careful: the build folder holds the company's data (build/Data/Datos25.fdb): clean deletes it.
clean:
	rm -rf $(BUILD)
