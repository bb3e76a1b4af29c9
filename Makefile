# Two entry points: `make run` builds and runs the show, `make test` builds and
# runs the tests. Both install what is missing first.
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug

.PHONY: run test sanitize deps release debug bench package clean

run: release
	./scripts/run-show.sh $(RELEASE)

test: debug
	./scripts/run-tests.sh $(DEBUG)

deps:
	./scripts/install-deps.sh

release: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)

debug: deps
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(DEBUG) -j $(JOBS)

# The test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DKOVRA_SANITIZE=ON -DKOVRA_BUILD_BENCH=OFF
	cmake --build build/sanitize -j $(JOBS)
	./scripts/run-tests.sh build/sanitize

bench: deps
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)
	./scripts/run-bench.sh $(RELEASE)

# The Debian package from the Release build: build/release/tumblecrew_<version>_<arch>.deb
package: release
	cmake --build $(RELEASE) --target package

clean:
	rm -rf build
