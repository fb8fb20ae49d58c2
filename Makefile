# Quick start: `make run` opens the window, `make test` runs the whole suite.
PREFIX ?= $(CURDIR)/build/install

.PHONY: setup-run setup-test build build-run run test test-default test-asan test-fuzz test-lint test-fresh vm-test vm-shell \
        dist install deb bench clean

# What building and running need (scripts/packages-run.txt), and what the tests add
# (scripts/packages-test.txt, and the tests' German locale).
setup-run:
	bash scripts/setup.sh run

setup-test:
	bash scripts/setup.sh test

# Everything of the default build, the tests included.
build: setup-test
	cmake --preset default
	cmake --build --preset default

# Builds only the program, its card library and the front panel; the tests are built by `make test`.
build-run: setup-run
	cmake --preset default
	cmake --build --preset run

run: build-run
	./build/default/wdg-sample

test: setup-test test-default test-lint test-asan test-fuzz

test-default: setup-test
	cmake --preset default
	cmake --build --preset default
	ctest --preset default

test-asan: setup-test
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Format check and clang-tidy, on the default build's compile commands.
test-lint: test-default
	bash scripts/lint.sh build/default

# The scenario reader under libFuzzer for a bounded time (WDG_FUZZ_SECONDS, default 30).
test-fuzz: setup-test
	bash fuzz/run.sh

# A fresh clone of HEAD in a minimal Debian 12 root: `make build-run` and `make deb` on the run
# list alone, the programs started, then `make test`. Proves both package lists complete; takes
# many minutes: run it when a package list or the set-up changes.
test-fresh:
	bash scripts/test-fresh.sh

# The installed program in a virtual machine on Debian's own kernel and real drivers, and the
# reset run that reboots it, alone and as a LAVA job (test-default runs them too; docs/vm-tests.md).
vm-test: setup-test
	cmake --preset default
	cmake --build --preset default
	ctest --preset default -R '^vm_(suite|reset_run|lava_reset)$$'

# The same guest by hand, on the program `make install` installs: the window over VNC on
# 127.0.0.1:5900 (WDG_VNC_PORT), a root shell on the console.
vm-shell: setup-test install
	bash tests/vm/run-vm.sh shell $(PREFIX) build/vm-cache

# What is installed and packaged: an optimised build without the tests, stripped.
dist: setup-run
	cmake --preset dist
	cmake --build --preset dist

install: dist
	cmake --install build/dist --prefix $(PREFIX) --strip

deb: dist
	cpack --config build/dist/CPackConfig.cmake -G DEB -B $(CURDIR)/build/deb

bench: setup-test
	cmake --preset release
	cmake --build --preset release
	bash bench/run.sh build/release

clean:
	rm -rf build
