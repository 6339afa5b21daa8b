/*
 * Builds the sample import workbook in memory and returns its bytes. The headings go in row 3,
 * where the reader looks for them, and a sample house takes row 4 with its amount in row 5. A
 * required heading that differs by more than case would make the reader's header check reject the
 * template.
 */
#include "internal/application/payment/import_reader.hpp"

#include "internal/xlsx/writer.hpp"

namespace tolvia::application::payment {


base::Result<std::string> GenerateImportTemplate() {
  xlsx::SheetWriter writer;
  (void)writer.RenameSheet("Importación");
  const std::pair<const char*, const char*> header[] = {
      {"B3", "NO. DE CASA"}, {"C3", "NOMBRE"},     {"D3", "CELULAR"},    {"E3", "CORREO"},
      {"P3", "ESTADO"},      {"F3", "MAYO"},       {"G3", "JUNIO"},      {"H3", "JULIO"},
      {"I3", "AGOSTO"},      {"J3", "SEPTIEMBRE"}, {"K3", "OCTUBRE"},    {"L3", "NOVIEMBRE"},
      {"M3", "DICIEMBRE"},
  };
  for (const auto& [cell, text] : header) (void)writer.SetCellText(cell, text);
  // The sample house row, and below it its amount row, where the reader looks
  // for amounts.
  (void)writer.SetCellText("B4", "1");
  (void)writer.SetCellText("C4", "Juan Pérez");
  (void)writer.SetCellText("D4", "6000-0000");
  (void)writer.SetCellText("E4", "juan.perez@ejemplo.com");
  (void)writer.SetCellText("P4", "Activo");
  (void)writer.SetCellText("F5", "120.00");
  return writer.WriteToBuffer();
}

}  // namespace tolvia::application::payment
