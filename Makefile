# The two commands of the README. Each one installs what is missing first.
.PHONY: run test bootstrap

JOBS ?= $(shell nproc)

bootstrap:
	@scripts/bootstrap

# The layout check, the ci build with every test (the fuzz corpora replayed among them), the
# asan build with the tests that need no display, and the transport and server tests under
# ThreadSanitizer; scripts/test-stages says what each one runs.
test: bootstrap
	JOBS=$(JOBS) scripts/test-stages format ci asan tsan

run: bootstrap
	@scripts/run-demo
