# SPDX-License-Identifier: Apache-2.0
# Type stub of the compiled module `vora` (python/module.cc): what type checkers and editors read. Its
# functions and parameters are the module's (python/tests/test_stub.py holds them to it); the
# docstrings are in the module.
import os
from typing import Callable, Literal, Optional, Union

import numpy
import numpy.typing

__version__: str

_Path = Union[str, os.PathLike[str]]
_Grey = numpy.typing.NDArray[numpy.uint8]
_Disparities = numpy.typing.NDArray[numpy.float32]
_Measures = dict[str, Optional[float]]

class Estimate:
    @property
    def disparity(self) -> Optional[numpy.typing.NDArray[numpy.int32]]: ...
    @property
    def disparity_map(self) -> _Disparities: ...
    @property
    def rendered(self) -> _Grey: ...
    @property
    def ivr(self) -> _Grey: ...
    @property
    def psnr(self) -> Optional[float]: ...
    @property
    def invalid_pixels(self) -> int: ...
    @property
    def psnr_excluded_pixels(self) -> int: ...

def estimate(
    right: _Grey,
    left: _Grey,
    block: Optional[int] = ...,
    range: int = ...,
    reference: Literal["right", "left"] = ...,
    threads: int = ...,
    *,
    method: Optional[Literal["block", "sgm"]] = ...,
    preset: Optional[Literal["fast", "accurate"]] = ...,
    min_disparity: Optional[int] = ...,
    cost: Optional[Literal["sad", "sobel", "census"]] = ...,
    census: Optional[Literal["5x5", "9x7"]] = ...,
    sobel_cap: Optional[int] = ...,
    p1: Optional[int] = ...,
    p2: Optional[int] = ...,
    adaptive_p2: bool = ...,
    paths: Optional[Literal[8, 5]] = ...,
    uniqueness: Optional[int] = ...,
    left_right_check: Optional[bool] = ...,
    left_right_tolerance: Optional[int] = ...,
    sub_pixel: Optional[bool] = ...,
    median: Optional[bool] = ...,
    speckle_size: Optional[int] = ...,
    speckle_range: Optional[int] = ...,
    fill: Optional[Literal["background", "none"]] = ...,
    memory_limit: Optional[int] = ...,
    progress: Optional[Callable[[int, int], object]] = ...,
    refine_blocks: Optional[bool] = ...,
) -> Estimate: ...
def read_image(path: _Path, shape: Optional[tuple[int, int]] = ..., colour: bool = ...) -> _Grey: ...
def read_pair(right: _Path, left: _Path, shape: Optional[tuple[int, int]] = ...) -> tuple[_Grey, _Grey]: ...
def read_disparities(path: _Path) -> _Disparities: ...
def write_pfm(path: _Path, disparity: _Disparities) -> None: ...
def write_png(path: _Path, image: _Grey) -> None: ...
def psnr(reference: _Grey, measured: _Grey) -> Optional[float]: ...
def evaluate(
    estimate: Union[_Disparities, Estimate],
    gt: Union[_Disparities, _Grey],
    mask: Optional[_Grey] = ...,
    gt_scale: Optional[float] = ...,
) -> dict[str, Union[_Measures, dict[str, Union[_Measures, Optional[float]]]]]: ...
def colour_map(
    disparity: _Disparities,
    name: Literal["kitti", "turbo", "jet", "grey"] = ...,
    lo: Optional[float] = ...,
    hi: Optional[float] = ...,
    range: int = ...,
) -> numpy.typing.NDArray[numpy.uint8]: ...
def synthesize(
    right: _Grey,
    left: _Grey,
    disparity_right: Optional[_Disparities] = ...,
    disparity_left: Optional[_Disparities] = ...,
    t: float = ...,
    fill: bool = ...,
    hole_value: int = ...,
    edge_band: int = ...,
    depth_jump: float = ...,
    threads: int = ...,
) -> tuple[_Grey, _Grey]: ...
def ssim(a: _Grey, b: _Grey) -> Optional[float]: ...
