# The two commands of the README. Each one installs what is missing first.
.PHONY: run test bootstrap

JOBS ?= $(shell nproc)

bootstrap:
	@scripts/bootstrap

test: bootstrap
	cmake --preset ci
	cmake --build --preset ci -j $(JOBS)
	ctest --preset ci -j $(JOBS)

run: bootstrap
	@scripts/run-demo
