# Two entry points: `make run` builds and runs the show, `make test` builds and
# runs the tests. Both install what is missing first.
JOBS ?= $(shell nproc)
RELEASE := build/release
DEBUG := build/debug

.PHONY: run test check sanitize deps release debug bench package windows fuzz memcheck soak web serve clean

run: release
	./scripts/run-show.sh $(RELEASE)

# The browser build too: the web tests open it beside the native capture tool.
test: debug web
	./scripts/run-tests.sh $(DEBUG)

# The edit-and-test loop: the native suite, without the browser and Windows
# builds and their tests (labels web and win64). TEST_JOBS=N runs N at once.
check: debug
	./scripts/run-tests.sh $(DEBUG) -LE 'web|win64'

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

# The Windows build too: its music clock is measured under Wine.
bench: deps windows
	cmake --build $(WIN64) -j $(JOBS) --target kovra-avsync-player
	cmake -S . -B $(RELEASE) -DCMAKE_BUILD_TYPE=Release -DKOVRA_BUILD_TESTS=OFF
	cmake --build $(RELEASE) -j $(JOBS)
	./scripts/run-bench.sh $(RELEASE)

# The Debian package from the Release build: build/release/tumblecrew_<version>_<arch>.deb
package: release
	cmake --build $(RELEASE) --target package

# The Windows release, cross-compiled with mingw-w64: build/win64/tumblecrew-win64.zip.
# Its libraries are built once from Debian's sources and kept outside the clone
# (KOVRA_THIRD_PARTY_DIR, default ~/.cache/kovra-third-party).
WIN64 := build/win64
windows: deps
	prefix=$$(./scripts/build-third-party.sh win64) && \
	cmake -S . -B $(WIN64) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
		-DKOVRA_THIRD_PARTY_PREFIX="$$prefix"
	cmake --build $(WIN64) -j $(JOBS) --target windows_zip

# The libFuzzer harnesses (clang), each for FUZZ_SECONDS from its seeds in tests/fuzz/.
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=Debug -DKOVRA_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzzers
	./scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

# valgrind over a short capture: no error and no definite leak of ours.
memcheck: deps
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(DEBUG) -j $(JOBS) --target tumblecrew-capture
	./scripts/memcheck.sh $(DEBUG)

# The whole show in one process at 60 fps: resident memory grows by under 1 MiB.
SOAK_SIZE ?= 320x180
soak: deps
	cmake -S . -B $(DEBUG) -DCMAKE_BUILD_TYPE=Debug
	cmake --build $(DEBUG) -j $(JOBS) --target show_soak
	SDL_AUDIODRIVER=$${SDL_AUDIODRIVER:-dummy} $(if $(DISPLAY),,xvfb-run -a -s '-screen 0 1920x1080x24') \
		$(DEBUG)/bench/show_soak $(SOAK_SIZE)

# The show in a browser: build/web holds the page, its script, WebAssembly and
# data; `make serve` serves it on 127.0.0.1 (PORT=0: any free port).
WEB := build/web
web: deps
	+./scripts/build-web.sh $(WEB)

PORT ?= 0
serve: web
	python3 web/serve.py $(WEB) --port $(PORT)

clean:
	rm -rf build
