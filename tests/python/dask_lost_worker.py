"""examples/dask_convert.py with a task that takes its worker down: the first time it meets
a file named in LOSE_WORKER_ON (the first two times with LOSE_WORKER_TWICE set), the worker
process exits in the middle of the task. Arguments as for the example."""
import os
import sys

from helpers import SOURCE

sys.path.insert(0, os.path.join(SOURCE, "examples"))
import dask_convert  # noqa: E402

converts = dask_convert.convert_one


def dying(path, target, encoding, password):
    if os.path.basename(path) == os.environ["LOSE_WORKER_ON"]:
        marks = os.path.join(os.environ["LOSE_WORKER_MARKS"], os.path.basename(path))
        lost = len(os.listdir(marks)) if os.path.isdir(marks) else 0
        if lost < (2 if os.environ.get("LOSE_WORKER_TWICE") else 1):
            os.makedirs(os.path.join(marks, str(lost)))
            os._exit(1)
    return converts(path, target, encoding, password)


if __name__ == "__main__":
    dask_convert.convert_one = dying
    sys.exit(dask_convert.main(sys.argv[1:]))
