export function SeedInput({ seed, setSeed, disabled }: { seed: number; setSeed: (n: number) => void; disabled: boolean }) {
  return (
    <label className="field">
      <span className="field__label">Seed (0 = random)</span>
      <input
        type="number"
        min={0}
        step={1}
        value={seed}
        disabled={disabled}
        onChange={(event) => setSeed(Math.max(0, Math.floor(Number(event.target.value) || 0)))}
      />
    </label>
  );
}
