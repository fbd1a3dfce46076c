"""The front end's window: choose a case and the settings, run the engine, watch its console,
and look at the results in 3-D."""

from __future__ import annotations

import os
import queue
import tkinter as tk
from pathlib import Path
from tkinter import filedialog, messagebox, scrolledtext, ttk

from matplotlib.backends.backend_tkagg import FigureCanvasTkAgg, NavigationToolbar2Tk
from matplotlib.figure import Figure

from . import case_files
from .engine import (ENGINE_VARIABLE, MAPPING_SYSTEMS, EngineOptions, EngineRun, count_points,
                     engine_command, find_engine, prepare_root, progress_fraction)
from .render import DEFAULT_LAYERS, FOCAL_LAYER, LOOPS_LAYER, ROC_LAYER, draw
from .results import DISPLAY_MESH, FIELDS, ResultError, load_results

POLL_MS = 50


class FrontEnd:
    def __init__(self, master: tk.Tk, bundle_folder: Path, engine: Path | None = None):
        self.master = master
        self.bundle_folder = bundle_folder
        self.engine = engine
        self.run: EngineRun | None = None
        self.events: queue.Queue = queue.Queue()
        self.times: list[int] = []

        master.title("KAVRO")
        master.protocol("WM_DELETE_WINDOW", self._close)
        self.root_var = tk.StringVar()
        self.latfile_var = tk.StringVar()
        self.aop_var = tk.StringVar()
        self.period_var = tk.StringVar(value="-1")
        self.mode_var = tk.StringVar(value=self._mode_label(0))
        self.quick_var = tk.BooleanVar(value=False)
        self.focal_var = tk.BooleanVar(value=True)
        self.front_var = tk.BooleanVar(value=False)
        self.start_var = tk.StringVar(value="0")
        self.end_var = tk.StringVar(value="0")
        self.step_var = tk.StringVar(value="1")
        self.shift_var = tk.StringVar(value="0")
        # The engine's threads: the machine's cores unless the user asks for fewer.
        self.threads_var = tk.StringVar(value=str(os.cpu_count() or 1))
        self.status_var = tk.StringVar(value="Choose a root folder and an input file.")
        self.time_var = tk.StringVar(value="")
        # The propagation arrows: None shows them when no circuit is drawn, else as chosen.
        self.directions: bool | None = None
        self.directions_var = tk.BooleanVar(value=False)
        # The switchable layers, and the display mesh's times in place of the ranked fields.
        self.layer_vars = {layer: tk.BooleanVar(value=layer in DEFAULT_LAYERS)
                           for layer in (FOCAL_LAYER, LOOPS_LAYER, ROC_LAYER)}
        self.display_mesh_var = tk.BooleanVar(value=False)
        self.results = None
        self.drawing = None
        self._build()
        master.after(POLL_MS, self._poll)

    # --- layout ---------------------------------------------------------------------------

    @staticmethod
    def _mode_label(mode: int) -> str:
        return f"{mode} ({MAPPING_SYSTEMS[mode]})"

    def _build(self) -> None:
        left = ttk.Frame(self.master, padding=8)
        left.grid(row=0, column=0, sticky="ns")
        right = ttk.Frame(self.master, padding=8)
        right.grid(row=0, column=1, sticky="nsew")
        self.master.columnconfigure(1, weight=1)
        self.master.rowconfigure(0, weight=1)

        case = ttk.LabelFrame(left, text="Case", padding=6)
        case.grid(row=0, column=0, sticky="ew")
        ttk.Label(case, text="Root folder").grid(row=0, column=0, sticky="w")
        ttk.Entry(case, textvariable=self.root_var, width=36).grid(row=0, column=1)
        ttk.Button(case, text="Browse...", command=self._choose_root).grid(row=0, column=2)
        ttk.Label(case, text="Input file").grid(row=1, column=0, sticky="w")
        ttk.Entry(case, textvariable=self.latfile_var, width=36).grid(row=1, column=1)
        ttk.Button(case, text="Browse...", command=self._choose_input).grid(row=1, column=2)

        opts = ttk.LabelFrame(left, text="Options", padding=6)
        opts.grid(row=1, column=0, sticky="ew", pady=(8, 0))
        rows = [
            ("Amount of points", self.aop_var),
            ("Cycle length (-1: time series)", self.period_var),
            ("Shift (single map)", self.shift_var),
            ("Window start", self.start_var),
            ("Window end", self.end_var),
            ("Window step", self.step_var),
            ("Threads", self.threads_var),
        ]
        for row, (label, var) in enumerate(rows):
            ttk.Label(opts, text=label).grid(row=row, column=0, sticky="w")
            ttk.Entry(opts, textvariable=var, width=12).grid(row=row, column=1, sticky="w")
        ttk.Button(opts, text="Count", command=self._count_points).grid(row=0, column=2)
        row = len(rows)
        ttk.Label(opts, text="Mapping system").grid(row=row, column=0, sticky="w")
        ttk.Combobox(opts, textvariable=self.mode_var, state="readonly", width=14,
                     values=[self._mode_label(m) for m in MAPPING_SYSTEMS]).grid(
                         row=row, column=1, columnspan=2, sticky="w")
        for offset, (label, var) in enumerate([("Quick (single map)", self.quick_var),
                                               ("Focal sources", self.focal_var),
                                               ("Front (time series)", self.front_var)], 1):
            ttk.Checkbutton(opts, text=label, variable=var).grid(row=row + offset, column=0,
                                                                 columnspan=3, sticky="w")

        buttons = ttk.Frame(left, padding=(0, 8))
        buttons.grid(row=2, column=0, sticky="ew")
        self.run_button = ttk.Button(buttons, text="Run", command=self._start_run)
        self.run_button.grid(row=0, column=0)
        self.stop_button = ttk.Button(buttons, text="Stop", command=self._stop_run,
                                      state="disabled")
        self.stop_button.grid(row=0, column=1)
        ttk.Button(buttons, text="Show results", command=self._show_results).grid(row=0,
                                                                                 column=2)

        ttk.Label(left, textvariable=self.status_var, wraplength=360).grid(row=3, column=0,
                                                                          sticky="w")
        self.progress = ttk.Progressbar(left, maximum=1.0, length=360)
        self.progress.grid(row=4, column=0, sticky="ew", pady=(4, 0))
        self.console = scrolledtext.ScrolledText(left, width=56, height=18, state="disabled",
                                                 font="TkFixedFont")
        self.console.grid(row=5, column=0, sticky="nsew", pady=(8, 0))
        left.rowconfigure(5, weight=1)

        self.figure = Figure(figsize=(8, 6), dpi=100)
        self.canvas = FigureCanvasTkAgg(self.figure, master=right)
        self.canvas.get_tk_widget().grid(row=0, column=0, sticky="nsew")
        toolbar_frame = ttk.Frame(right)
        toolbar_frame.grid(row=1, column=0, sticky="ew")
        NavigationToolbar2Tk(self.canvas, toolbar_frame).update()
        slider = ttk.Frame(right)
        slider.grid(row=2, column=0, sticky="ew")
        ttk.Label(slider, text="Window").grid(row=0, column=0)
        self.slider = tk.Scale(slider, from_=0, to=0, orient="horizontal", showvalue=False,
                               command=self._slide, state="disabled")
        self.slider.grid(row=0, column=1, sticky="ew")
        ttk.Label(slider, textvariable=self.time_var, width=12).grid(row=0, column=2)
        slider.columnconfigure(1, weight=1)
        layers = ttk.Frame(right)
        layers.grid(row=3, column=0, sticky="w")
        switches = [("Focal points of the search", self.layer_vars[FOCAL_LAYER], self._draw),
                    ("Other loops", self.layer_vars[LOOPS_LAYER], self._draw),
                    ("ROC keys", self.layer_vars[ROC_LAYER], self._draw),
                    ("Propagation arrows", self.directions_var, self._toggle_directions),
                    ("Display-mesh times", self.display_mesh_var, self._toggle_display_mesh)]
        self.layer_buttons = {}
        for column, (label, var, command) in enumerate(switches):
            button = ttk.Checkbutton(layers, text=label, variable=var,
                                     command=lambda c=command: c() if self.results else None)
            button.grid(row=0, column=column, padx=(0, 8))
            self.layer_buttons[label] = button
        right.columnconfigure(0, weight=1)
        right.rowconfigure(0, weight=1)

    # --- case and options -----------------------------------------------------------------

    def _choose_root(self) -> None:
        folder = filedialog.askdirectory(title="Root folder of the case")
        if folder:
            self.root_var.set(folder)

    def _choose_input(self) -> None:
        root = self.root_var.get()
        initial = Path(root) / case_files.INPUT_FOLDER if root else None
        chosen = filedialog.askopenfilename(title="Input file",
                                            initialdir=str(initial) if initial else None)
        if not chosen:
            return
        chosen = Path(chosen)
        if not root:
            # The root folder is the one that holds the input folder.
            root = str(chosen.parent.parent)
            self.root_var.set(root)
        input_folder = Path(root) / case_files.INPUT_FOLDER
        if chosen.parent.resolve() != input_folder.resolve():
            messagebox.showerror("KAVRO", f"The input file must lie in {input_folder}.")
            return
        self.latfile_var.set(chosen.name)
        self._count_points()

    def _count_points(self) -> None:
        path = Path(self.root_var.get()) / case_files.INPUT_FOLDER / self.latfile_var.get()
        try:
            self.aop_var.set(str(count_points(path)))
        except OSError as error:
            messagebox.showerror("KAVRO", f"Cannot read {path}: {error.strerror}")

    def _options(self) -> EngineOptions | None:
        if not self.aop_var.get().strip() and self.root_var.get() and self.latfile_var.get():
            self._count_points()
        def number(var, kind, label):
            try:
                return kind(var.get().strip())
            except ValueError:
                raise ValueError(f"{label}: '{var.get()}' is not a number") from None
        try:
            options = EngineOptions(
                root=self.root_var.get().strip(),
                latfile=self.latfile_var.get().strip(),
                aop=number(self.aop_var, int, "Amount of points"),
                period=number(self.period_var, int, "Cycle length"),
                mode=int(self.mode_var.get().split()[0]),
                quick=self.quick_var.get(),
                focal=self.focal_var.get(),
                front=self.front_var.get(),
                start=number(self.start_var, int, "Window start"),
                end=number(self.end_var, int, "Window end"),
                step=number(self.step_var, int, "Window step"),
                shift=number(self.shift_var, float, "Shift"),
                threads=number(self.threads_var, int, "Threads"),
            )
        except ValueError as error:
            messagebox.showerror("KAVRO", str(error))
            return None
        problems = options.problems()
        if problems:
            messagebox.showerror("KAVRO", "\n".join(problems))
            return None
        return options

    # --- running the engine -----------------------------------------------------------------

    def _start_run(self) -> None:
        if self.run is not None:
            return
        options = self._options()
        if options is None:
            return
        engine = self.engine or find_engine(self.bundle_folder)
        if engine is None:
            named = os.environ.get(ENGINE_VARIABLE)
            messagebox.showerror("KAVRO", f"{ENGINE_VARIABLE} names {named}, which is not a file."
                                 if named else "The engine kavro-engine was found neither in the "
                                               "bundle (core/) nor on PATH.")
            return
        try:
            prepare_root(options.root)
        except OSError as error:
            messagebox.showerror("KAVRO", f"Cannot create the output folder: {error.strerror}")
            return
        command = engine_command(engine, options)
        self._clear_console()
        self._write_console("$ " + " ".join(command) + "\n")
        self.progress["value"] = 0
        self.directions = None
        self.drawing = None  # the new results open facing their answer
        self.run = EngineRun(command, lambda kind, text: self.events.put((kind, text)))
        try:
            self.run.start()
        except OSError as error:
            self.run = None
            messagebox.showerror("KAVRO", f"Cannot start {engine}: {error.strerror}")
            return
        self.status_var.set("Running the engine...")
        self.run_button["state"] = "disabled"
        self.stop_button["state"] = "normal"

    def _stop_run(self) -> None:
        if self.run is not None:
            self.run.stop()

    def _poll(self) -> None:
        try:
            while True:
                kind, text = self.events.get_nowait()
                if kind == "progress":
                    self.status_var.set(text)
                    fraction = progress_fraction(text)
                    if fraction is not None:
                        self.progress["value"] = fraction
                else:
                    self._write_console(text + "\n")
        except queue.Empty:
            pass
        if self.run is not None and not self.run.running():
            status = self.run.wait()
            self.run = None
            self.run_button["state"] = "normal"
            self.stop_button["state"] = "disabled"
            self._drain_events()
            if status == 0:
                self.status_var.set("The engine has finished.")
                self.progress["value"] = 1.0
                self._show_results()
            else:
                self.status_var.set(f"The engine stopped with exit status {status}; "
                                    "its console above says why.")
        self.master.after(POLL_MS, self._poll)

    def _drain_events(self) -> None:
        while not self.events.empty():
            kind, text = self.events.get_nowait()
            if kind == "line":
                self._write_console(text + "\n")

    def _clear_console(self) -> None:
        self.console["state"] = "normal"
        self.console.delete("1.0", "end")
        self.console["state"] = "disabled"

    def _write_console(self, text: str) -> None:
        self.console["state"] = "normal"
        self.console.insert("end", text)
        self.console.see("end")
        self.console["state"] = "disabled"

    # --- results --------------------------------------------------------------------------

    def _show_results(self, time: int | None = None) -> None:
        root = self.root_var.get().strip()
        if not root:
            messagebox.showerror("KAVRO", "Choose a root folder.")
            return
        surface = DISPLAY_MESH if self.display_mesh_var.get() else FIELDS
        try:
            results = load_results(root, time, surface)
        except ResultError as error:
            self.status_var.set(str(error))
            return
        # Another window or surface of the same folder keeps the view as the user turned it;
        # another folder opens facing its answer.
        same_folder = self.results is not None and self.results.root == results.root
        if not same_folder:
            self.drawing = None
        self.results = results
        self._draw()
        self.layer_buttons["Display-mesh times"].configure(
            state="normal" if results.has_fields else "disabled")
        # Which run the drawing is of, and what was left out.
        self.status_var.set("\n".join(results.notes()))
        self.times = results.times
        self.time_var.set(f"t = {results.time} ms")
        if len(self.times) > 1:
            self.slider.configure(state="normal", to=len(self.times) - 1)
            self.slider.set(self.times.index(results.time))
        else:
            self.slider.configure(state="disabled", to=0)

    def _slide(self, position: str) -> None:
        if not self.times:
            return
        index = min(max(int(float(position)), 0), len(self.times) - 1)
        time = self.times[index]
        if self.time_var.get() != f"t = {time} ms":
            self._show_results(time)

    def _draw(self) -> None:
        view = None
        if self.drawing is not None:
            view = (self.drawing.axes.elev, self.drawing.axes.azim)
        layers = {layer for layer, var in self.layer_vars.items() if var.get()}
        self.drawing = draw(self.figure, self.results, self.directions, layers, view)
        self.directions_var.set(self.drawing.directions is not None)
        self.canvas.draw_idle()

    def _toggle_display_mesh(self) -> None:
        self._show_results(self.results.time)

    def _toggle_directions(self) -> None:
        self.directions = self.directions_var.get()
        self._draw()

    def _close(self) -> None:
        if self.run is not None:
            self.run.stop()
        self.master.destroy()


def run_app(bundle_folder: Path, engine: Path | None = None, master: tk.Tk | None = None) -> int:
    """Opens the window (in `master` when given) and returns when it is closed."""
    master = master or tk.Tk()
    FrontEnd(master, bundle_folder, engine)
    master.mainloop()
    return 0
