export function Disclosure() {
  return (
    <details className="disclosure">
      <summary>AI media: provenance, rights and disclosure</summary>
      <p>
        Generated media is synthetic. Use inputs and likenesses you are authorized to use. Disclose realistic
        AI-generated or manipulated depictions (deepfakes) clearly at first exposure. Evidently artistic, satirical or
        fictional works may use an appropriate disclosure that preserves enjoyment of the work.
      </p>
      <p>
        Keep the adjacent .provenance.json file and .provenance folder with your export. They contain unsigned
        processing records and exact source containers, including any embedded provider credentials. Transcoding,
        cropping and audio replacement can affect watermarks and signatures. Kadrilux does not certify C2PA validity or
        watermark survival in the transformed file. Do not remove provider markings. Imported media has unknown AI
        origin unless a Kadrilux generation record accompanies it.
      </p>
    </details>
  );
}
